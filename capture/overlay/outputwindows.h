#pragma once

#include <QList>

#include <vector>

class MyQGraphicsView;
class OutputWindow;
class QGraphicsScene;
class QRect;
class QWidget;

// The capture form's windows on the outputs besides the primary one, where the overlay needs a
// window per output (DesktopShell::overlayPerOutput); elsewhere there are none. The form owns
// them as its children.
class OutputWindows {
public:
    explicit OutputWindows(QWidget *form);

    // One window for each output but the primary one, following the outputs plugged in or out
    // and the primary output changed since the last call.
    void update();
    // A view of scene, which covers desktop, in each window; see OutputWindow::showScene.
    QList<MyQGraphicsView *> showScene(QGraphicsScene *scene, const QRect &desktop);
    QList<MyQGraphicsView *> views() const;
    void show();
    void hide();
    // Hides every window and lets go of its view.
    void clear();

private:
    QWidget *m_form;
    std::vector<OutputWindow *> m_windows;
};
