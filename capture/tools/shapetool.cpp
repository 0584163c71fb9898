#include "capture/tools/shapetool.h"

#include "capture/items/strokeitem.h"
#include "capture/tools/drawingstyle.h"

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
        const qreal side = qMax(std::abs(size.x()), std::abs(size.y()));
        size = QPointF(std::copysign(side, size.x()), std::copysign(side, size.y()));
    }
    return QRectF(start, start + size).normalized();
}

// A click alone leaves a dot, as it does with the line tool.
QGraphicsItem *ShapeTool::begin(const QPointF &start)
{
    const Qt::PenJoinStyle join = m_outline == Outline::Rectangle ? Qt::MiterJoin : Qt::RoundJoin;
    auto *item = new StrokeItem(QPen(m_context.menu->color(), m_context.menu->lineSize(),
                                     Qt::SolidLine, Qt::SquareCap, join),
                                m_context.scene->sceneRect());
    m_context.scene->addItem(item);
    item->setPath(outline(box(start, start, false), item->pen().widthF()));
    return item;
}

void ShapeTool::stretch(const QPointF &start, const QPointF &end, bool constrained)
{
    auto *item = static_cast<StrokeItem *>(this->item());
    item->setPath(outline(box(start, end, constrained), item->pen().widthF()));
}

// An odd width straddles pixel edges around whole coordinates: half a pixel in keeps the outline
// on whole pixels instead of spreading it over two half-covered rows.
QPainterPath ShapeTool::outline(const QRectF &box, qreal width) const
{
    const qreal shift = int(width) % 2 ? 0.5 : 0;
    const QRectF rect = box.translated(shift, shift);
    QPainterPath path;
    if (m_outline == Outline::Rectangle)
        path.addRect(rect);
    else
        path.addEllipse(rect);
    return path;
}

void ShapeTool::finish() { static_cast<StrokeItem *>(item())->finish(); }
