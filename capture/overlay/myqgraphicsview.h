#pragma once

#include <QGraphicsView>
#include <QMouseEvent>

// A full-screen view of the capture scene: one view pixel is one scene coordinate. Every press,
// release and move is reported as a signal for the current tool; the scene's own item handling
// (select, move, edit) sees the events first, and only while forwardToScene is set. Double clicks
// always go to the scene, unreported.
class MyQGraphicsView : public QGraphicsView {
    Q_OBJECT

public:
    MyQGraphicsView(QGraphicsScene *scene, QWidget *parent);

    // Makes the view as large as desktop, which the scene covers, and places it in its window,
    // which covers shown (both in desktop coordinates), so that the window shows that part.
    void placeOver(const QRect &desktop, const QRect &shown);

    // For the window holding a view, on each change event: a full-screen window that the
    // compositor reconfigures (made full screen, activated) gets a frame after it. sway applies
    // such a change together with the window's next frame; a window that is already the size it is
    // told has nothing new to paint and would keep the compositor waiting (200 ms on sway). Made
    // full screen, it is marked opaque again (DesktopShell::markOpaque()).
    static void answerConfigure(QWidget *window, QEvent *event);

    bool forwardToScene = false;

Q_SIGNALS:
    void MousePressed(QMouseEvent *e);
    void MouseReleased(QMouseEvent *e);
    void MouseMoved(QMouseEvent *e);
    void Painted();

public Q_SLOTS:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;

protected:
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    // A double click makes the scene grab the mouse; its release must reach the scene too, or the
    // grab would outlive the click while forwarding is off.
    bool m_releaseToScene = false;
};
