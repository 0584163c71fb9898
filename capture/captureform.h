#pragma once

#include <QDialog>
#include <QMouseEvent>
#include <QPixmap>

class ArrowTool;
class DarkenedBackground;
class DrawingMenu;
class LineTool;
class MyQGraphicsView;
class PointerTool;
class QGraphicsScene;
class SelectTool;
class TextTool;
class ToolBase;

// The full-screen overlay of one capture. It freezes the virtual desktop, shows it darkened with
// the selection undimmed, hands the mouse to the current tool and, on Send, composes the selected
// rectangle with everything drawn on it into resultPixmap. Run it with exec(), then read
// sendAccepted and resultPixmap. One form can serve capture after capture: restart() freezes the
// desktop anew in the same window, which keeps its buffers on screen and in the X server.
class CaptureForm : public QDialog {
    Q_OBJECT

public:
    explicit CaptureForm(QWidget *parent);
    ~CaptureForm() override;

    // Starts another capture: grabs the desktop anew and forgets everything of the last one.
    void restart();
    // Lets go of the frozen desktop and everything drawn on it; the window stays for restart().
    void clear();

    // 0 pointer, 1 selection, 3 line, 4 arrow, 5 text; other values keep the current tool.
    void setTool(int mode);

    ToolBase *currentTool() const { return m_currentTool; }
    const QPixmap &screenshot() const { return m_screenshot; }
    // Why the desktop could not be grabbed, for the popup; empty when it was.
    QString grabFailure() const { return m_grabFailure; }

    bool sendAccepted = false;
    QPixmap resultPixmap;

public Q_SLOTS:
    void Cancel();
    void Send();
    void Delete();
    void ToggleMenu();
    void MousePressed(QMouseEvent *event);
    void MouseReleased(QMouseEvent *event);
    void MouseMoved(QMouseEvent *event);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void framePainted();
    void showScreenshot(const QImage &desktop);
    void createSceneAndView();
    void createMenu();
    void resetMenu();
    void createTools();
    void addShortcut(Qt::Key key, void (CaptureForm::*slot)());
    QPixmap composeSelection(const QRect &selection);

    QPixmap m_screenshot;
    QString m_grabFailure;
    QRect m_desktop;
    bool m_showMenuWhenShown = false;
    MyQGraphicsView *m_view = nullptr;
    QGraphicsScene *m_scene = nullptr;
    DarkenedBackground *m_background = nullptr;
    DrawingMenu *m_menu = nullptr;
    ToolBase *m_currentTool = nullptr;
    SelectTool *m_selectTool = nullptr;
    LineTool *m_lineTool = nullptr;
    PointerTool *m_pointerTool = nullptr;
    ArrowTool *m_arrowTool = nullptr;
    TextTool *m_textTool = nullptr;
};
