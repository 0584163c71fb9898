#include "capture/overlay/myqgraphicsview.h"

#include "core/trace.h"
#include "platform/desktopshell.h"

#include <QMouseEvent>

MyQGraphicsView::MyQGraphicsView(QGraphicsScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent)
{
    setAttribute(Qt::WA_MouseTracking, true);
    setStyleSheet(QStringLiteral("QGraphicsView { border-style: none; }"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// Mouse positions stay scene coordinates in every window, beyond its edges too: a drag that
// leaves its output goes on in the view where it began.
void MyQGraphicsView::placeOver(const QRect &desktop, const QRect &shown)
{
    setGeometry(QRect(desktop.topLeft() - shown.topLeft(), desktop.size()));
}

void MyQGraphicsView::mousePressEvent(QMouseEvent *e)
{
    if (forwardToScene)
        QGraphicsView::mousePressEvent(e);
    Q_EMIT MousePressed(e);
}

void MyQGraphicsView::mouseReleaseEvent(QMouseEvent *e)
{
    if (forwardToScene || m_releaseToScene)
        QGraphicsView::mouseReleaseEvent(e);
    m_releaseToScene = false;
    Q_EMIT MouseReleased(e);
}

void MyQGraphicsView::mouseMoveEvent(QMouseEvent *e)
{
    if (forwardToScene)
        QGraphicsView::mouseMoveEvent(e);
    Q_EMIT MouseMoved(e);
}

void MyQGraphicsView::mouseDoubleClickEvent(QMouseEvent *e)
{
    m_releaseToScene = !forwardToScene;
    QGraphicsView::mouseDoubleClickEvent(e);
}

void MyQGraphicsView::paintEvent(QPaintEvent *e)
{
    traceStage("paint");
    QGraphicsView::paintEvent(e);
    Q_EMIT Painted();
}

void MyQGraphicsView::answerConfigure(QWidget *window, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowStateChange && type != QEvent::ActivationChange)
        return;
    if (!DesktopShell::overlayAsksFullScreen())
        return;
    if (type == QEvent::WindowStateChange && window->isFullScreen())
        DesktopShell::markOpaque(window);
    // The view's own pixel at the window's corner: the window itself is covered by its view.
    for (MyQGraphicsView *view : window->findChildren<MyQGraphicsView *>())
        view->viewport()->update(
            QRect(view->viewport()->mapFrom(window, QPoint(0, 0)), QSize(1, 1)));
}
