#pragma once

#include "capture/drawinghistory.h"
#include "capture/outputwindows.h"
#include "capture/toolmode.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPixmap>

#include <map>
#include <memory>

class DarkenedBackground;
class DrawingMenu;
class MyQGraphicsView;
class QGraphicsScene;
class SelectTool;
class ToolBase;
class WindowParts;

// The full-screen overlay of one capture. It freezes the virtual desktop, shows it darkened with
// the selection undimmed, hands the mouse to the current tool and, on Send, composes the selected
// rectangle with everything drawn on it into resultPixmap; Copy puts that image on the clipboard
// instead. Run it with exec(), then read sendAccepted, copyAccepted and resultPixmap. One form can
// serve capture after capture: restart() freezes the desktop anew in the same window, which keeps
// its buffers on screen and in the X server.
// Where a full-screen window covers one output only (Wayland), the form covers the primary output
// and a child window covers each other one, each with a view of the same scene placed so that view
// pixel = scene coordinate holds in all of them; the tools and keys work the same from any.
class CaptureForm : public QDialog {
    Q_OBJECT

public:
    explicit CaptureForm(QWidget *parent);
    ~CaptureForm() override;

    // Starts another capture: grabs the desktop anew and forgets everything of the last one, its
    // undo history included.
    void restart();
    // Lets go of the frozen desktop, everything drawn on it and the result (read it first); the
    // window stays for restart().
    void clear();

    // A ToolMode by its number; other values keep the current tool.
    void setTool(int mode);

    ToolBase *currentTool() const { return m_currentTool; }
    const QPixmap &screenshot() const { return m_screenshot; }
    // Why the desktop could not be grabbed, for the popup; empty when it was.
    QString grabFailure() const { return m_grabFailure; }

    bool sendAccepted = false;
    // True once Copy() put the image on the clipboard; nothing is sent then.
    bool copyAccepted = false;
    QPixmap resultPixmap;

public Q_SLOTS:
    void Cancel();
    void Send();
    void Delete();
    void ToggleMenu();
    void Copy();
    void Undo();
    void Redo();
    void MousePressed(QMouseEvent *event);
    void MouseReleased(QMouseEvent *event);
    void MouseMoved(QMouseEvent *event);

Q_SIGNALS:
    // The selection is to be sent: the overlay still has the keyboard focus, and hides next.
    void sending();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void framePainted();
    bool coversItsScreen() const;
    void showScreenshot(const QImage &desktop);
    QRect placeOnScreen();
    void createSceneAndView(const QRect &shown);
    void connectView(MyQGraphicsView *view);
    QList<MyQGraphicsView *> views() const;
    void createMenu();
    void resetMenu();
    void createTools();
    void snapToWindows();
    SelectTool *selectTool() const;
    void forgetItem(QGraphicsItem *item);
    void addShortcut(const QKeySequence &keys, void (CaptureForm::*slot)());
    void addToolKeys();
    bool editingLabel() const;
    // Sent images are let go once delivered and may share the grabbed desktop's memory; an image
    // kept (on the clipboard) holds its own pixels only.
    enum class Keeping { Briefly, Long };
    QPixmap composeShown(const QRectF &selection, Keeping keeping);
    QPixmap composeSelection(const QRectF &selection, Keeping keeping);

    QPixmap m_screenshot;
    QString m_grabFailure;
    QRect m_desktop;
    bool m_firstFramePending = false;
    bool m_showMenuWhenShown = false;
    MyQGraphicsView *m_view = nullptr;
    OutputWindows m_outputWindows;
    QGraphicsScene *m_scene = nullptr;
    DarkenedBackground *m_background = nullptr;
    DrawingMenu *m_menu = nullptr;
    // Every tool of the capture by the mode that chooses it; empty once cleared.
    std::map<ToolMode, ToolBase *> m_tools;
    ToolBase *m_currentTool = nullptr;
    DrawingHistory m_history;
    // The parts of the windows of this capture, asked for while Ctrl is held.
    std::unique_ptr<WindowParts> m_parts;
};
