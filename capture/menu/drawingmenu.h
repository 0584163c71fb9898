#pragma once

#include "capture/tools/drawingstyle.h"
#include "capture/tools/toolmode.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

// The floating tool palette of the capture overlay: a button for each tool and, for the drawing
// tools, a colour button and a size slider. Colour, line width and text size are the user's
// favourites from the settings, stored again as soon as they change. It tells which tool the user
// chose and nothing else; whoever owns it connects toolChosen.
class DrawingMenu : public QWidget, public DrawingStyle {
    Q_OBJECT

public:
    static constexpr int kMinLineSize = 1;
    static constexpr int kMaxLineSize = 5;
    static constexpr int kMinTextSize = 9;
    static constexpr int kMaxTextSize = 72;

    // A tool window above parent's window.
    explicit DrawingMenu(QWidget *parent);

    // Back to how a new menu starts: the selection tool, the favourite colour and sizes from the
    // settings, no size controls. Nothing was chosen: toolChosen stays quiet.
    void reset();

    QColor color() const override { return m_color; }
    int lineSize() const override { return m_lineSize; }
    int textSize() const override { return m_textSize; }

    // As if its button were pressed: toolChosen tells it unless mode is chosen already.
    void chooseTool(ToolMode mode);

Q_SIGNALS:
    // The user chose another tool, with its button or its key.
    void toolChosen(ToolMode mode);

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
