/*
 * Draws a rectangle or an ellipse as a StrokeItem whose path is rebuilt on each move from the
 * fixed start and the current pointer. DragTool calls begin() on the press, stretch() on moves and
 * finish() at the end; the casts to StrokeItem hold because begin() makes nothing else.
 */
#include "capture/shapetool.h"

#include "capture/drawingmenu.h"
#include "capture/strokeitem.h"

#include <QGraphicsScene>
#include <QPen>

#include <cmath>

ShapeTool::ShapeTool(QObject *parent, const CaptureContext &context, Outline outline)
    : DragTool(parent, context)
    , m_outline(outline)
{
}

QRectF ShapeTool::box(const QPointF &start, const QPointF &end, bool constrained)
{
    QPointF size = end - start;
    if (constrained) {
        // The longer side wins and both signs are kept, so the square grows towards the pointer:
        // from (10, 10) to (40, -10) the size (30, -20) becomes (30, -30), and normalizing gives
        // the box from (10, -20) to (40, 10).
        const qreal side = qMax(std::abs(size.x()), std::abs(size.y()));
        size = QPointF(std::copysign(side, size.x()), std::copysign(side, size.y()));
    }
    return QRectF(start, start + size).normalized();
}

QGraphicsItem *ShapeTool::begin(const QPointF &)
{
    const Qt::PenJoinStyle join = m_outline == Outline::Rectangle ? Qt::MiterJoin : Qt::RoundJoin;
    auto *item = new StrokeItem(QPen(m_context.menu->color(), m_context.menu->lineSize(),
                                     Qt::SolidLine, Qt::SquareCap, join),
                                m_context.scene->sceneRect());
    m_context.scene->addItem(item);
    return item;
}

// An odd width straddles pixel edges around whole coordinates: half a pixel in keeps the outline
// on whole pixels instead of spreading it over two half-covered rows.
void ShapeTool::stretch(const QPointF &start, const QPointF &end, bool constrained)
{
    auto *item = static_cast<StrokeItem *>(this->item());
    const qreal shift = int(item->pen().widthF()) % 2 ? 0.5 : 0;
    const QRectF rect = box(start, end, constrained).translated(shift, shift);
    QPainterPath path;
    if (m_outline == Outline::Rectangle)
        path.addRect(rect);
    else
        path.addEllipse(rect);
    item->setPath(path);
}

void ShapeTool::finish() { static_cast<StrokeItem *>(item())->finish(); }
