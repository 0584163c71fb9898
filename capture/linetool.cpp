#include "capture/linetool.h"

#include "capture/drawinghistory.h"
#include "capture/drawingmenu.h"
#include "core/settings.h"

#include <QBrush>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPen>

LineTool::LineTool(QObject *parent, const CaptureContext &context)
    : ToolBase(parent, context)
{
}

void LineTool::mousePress(QMouseEvent *event)
{
    if (m_item) {
        m_item = nullptr; // a press ends a line that the release left open
        return;
    }
    const QPoint position = event->position().toPoint();
    m_startX = position.x();
    m_startY = position.y();
    m_item = createItem(m_startX, m_startY);
    m_item->setPen(QPen(QBrush(m_context.menu->color(), Qt::SolidPattern),
                        qreal(m_context.menu->lineSize()), Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    m_item->setFlag(QGraphicsItem::ItemIsMovable, true);
    m_item->setFlag(QGraphicsItem::ItemIsSelectable, true);
    // Undone while it is still being drawn, the line leaves this tool through forgetItem().
    m_context.history->added(m_item);
}

void LineTool::mouseRelease(QMouseEvent *)
{
    if (!Settings::instance()->doubleClickDrawing())
        m_item = nullptr;
}

// Setting the line repaints only what the item covered before and after the move.
void LineTool::mouseMove(QMouseEvent *event)
{
    if (m_item)
        m_item->setLine(QLineF(QPointF(m_startX, m_startY), event->position().toPoint()));
}

QGraphicsLineItem *LineTool::createItem(int x, int y)
{
    return m_context.scene->addLine(x, y, x, y);
}

void LineTool::forgetItem(QGraphicsItem *item)
{
    if (item == m_item)
        m_item = nullptr;
}
