#pragma once

#include "capture/tools/toolmode.h"

#include <QColor>
#include <QWidget>

class CaptureForm;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The floating tool palette of the capture overlay: a button for each tool and, for the drawing
// tools, a colour button and a size slider. Colour, line width and text size are the user's
// favourites from the settings, stored again as soon as they change.
class DrawingMenu : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinLineSize = 1;
    static constexpr int kMaxLineSize = 5;
    static constexpr int kMinTextSize = 9;
    static constexpr int kMaxTextSize = 72;

    explicit DrawingMenu(CaptureForm *form);

    // Back to how a new menu starts: the selection tool, the favourite colour and sizes from the
    // settings, no size controls. The owner's tools must exist: choosing a tool tells the owner.
    void reset();

    QColor color() const { return m_color; }
    int lineSize() const { return m_lineSize; }
    int textSize() const { return m_textSize; }

    // As if its button were pressed.
    void chooseTool(ToolMode mode);

public Q_SLOTS:
    void ModeChanged(bool value);
    void SizeChanged(int value);
    void ColorButton();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setupUi();
    void readFavourites();
    void addToolButtons();
    QPushButton *toolButton(ToolMode mode) const;
    ToolMode checkedMode() const;
    void updateControls();
    void showSizeControlsFor(ToolMode mode);
    void showSizeControls(int minimum, int maximum, int value);
    void hideSizeControls();
    QList<QWidget *> sizeControls() const;

    CaptureForm *m_owner;
    QPoint m_pressOffset;
    QColor m_color;
    int m_textSize = 0;
    int m_lineSize = 0;

    // Each tool button with the tool it chooses, in the order they were made.
    struct ToolButton {
        QPushButton *button;
        ToolMode mode;
    };

    QLabel *m_title = nullptr;
    QList<ToolButton> m_toolButtons;
    QWidget *m_layoutWidget = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QLabel *m_colorLabel = nullptr;
    QPushButton *m_colorButton = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QSlider *m_sizeSlider = nullptr;
};
