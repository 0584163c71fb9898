/*
 * Creates a line at the press point and moves its far end with the pointer. Subclasses can replace
 * createItem() alone, since begin() sets the pen on whatever line item it returns.
 */
#include "capture/tools/linetool.h"

#include "capture/tools/drawingstyle.h"

#include <QBrush>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QPen>

LineTool::LineTool(QObject *parent, const CaptureContext &context)
    : DragTool(parent, context)
{
}

QGraphicsItem *LineTool::begin(const QPointF &start)
{
    QGraphicsLineItem *line = createItem(int(start.x()), int(start.y()));
    line->setPen(QPen(QBrush(m_context.menu->color(), Qt::SolidPattern),
                      qreal(m_context.menu->lineSize()), Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
    return line;
}

// Setting the line repaints only what the item covered before and after the move.
void LineTool::stretch(const QPointF &start, const QPointF &end, bool)
{
    // The cast holds because begin() hands out only line items. Shift has no effect here.
    static_cast<QGraphicsLineItem *>(item())->setLine(QLineF(start, end));
}

QGraphicsLineItem *LineTool::createItem(int x, int y)
{
    return m_context.scene->addLine(x, y, x, y);
}
