#pragma once

#include <QPointer>
#include <QWidget>

class MyQGraphicsView;
class QGraphicsScene;
class QScreen;

// The overlay on one more output, where a full-screen window covers a single output: a frameless
// window full screen on its output, showing that output's part of the capture scene in a view of
// its own. Made as a child window of the capture form, so that the form's modality leaves it the
// mouse and the keyboard; the form handles its view's mouse as its own view's.
class OutputWindow : public QWidget {
    Q_OBJECT

public:
    OutputWindow(QScreen *output, QWidget *form);

    // Null once the output is gone.
    QScreen *output() const { return m_output; }
    MyQGraphicsView *view() const { return m_view; }

    // A view of scene, which covers desktop (desktop coordinates), placed so that this window
    // shows its output's part of it.
    MyQGraphicsView *showScene(QGraphicsScene *scene, const QRect &desktop);
    // Hides the window and lets go of the view; the window stays for the next capture.
    void clear();
    // Full screen on the output.
    void showOnOutput();

protected:
    void changeEvent(QEvent *event) override;

private:
    QPointer<QScreen> m_output;
    MyQGraphicsView *m_view = nullptr;
};
