/*
 * Passes mouse events to the scene's own item handling when forwardToScene allows it and then,
 * except for double clicks, emits them as signals, so the scene has dealt with an event before any
 * receiver hears of it.
 */
#include "capture/myqgraphicsview.h"

#include "core/trace.h"

#include <QMouseEvent>

MyQGraphicsView::MyQGraphicsView(QGraphicsScene *scene, QWidget *parent)
    : QGraphicsView(scene, parent)
{
    setAttribute(Qt::WA_MouseTracking, true);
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
    // One release per double click: later ones follow forwardToScene alone again.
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
