/*
 * Paints a path with a pen and keeps repainting small while the path grows. Until finish() the
 * bounds are the fixed desktop, so setPath() can swap the path without a geometry change and ask
 * the scene for just the changed parts. Afterwards the bounds follow the path, and a new path has
 * to announce a geometry change first.
 */
#include "capture/items/strokeitem.h"

#include <QGraphicsScene>
#include <QPainterPathStroker>

#include <cmath>

namespace {

// How long a piece of the line one rectangle of cover() holds at most: short enough that a
// diagonal's rectangles stay thin.
constexpr qreal kPieceLength = 48;

// Square caps and miter joins reach beyond half the pen's width; smoothing reaches a pixel more.
qreal margin(qreal width) { return width * 0.75 + 2; }

} // namespace

StrokeItem::StrokeItem(const QPen &pen, const QRectF &desktop, QPainter::CompositionMode mode)
    : m_mode(mode)
    , m_reserved(desktop)
{
    setPen(pen);
}

void StrokeItem::setPath(const QPainterPath &path, const QRectF &changed)
{
    if (!isBeingDrawn()) {
        prepareGeometryChange();
        m_path = path;
        return;
    }
    if (changed.isNull()) {
        // The old path is covered too, so that what the new one no longer touches is erased.
        for (const QRectF &rect : cover(m_path, pen().widthF()) + cover(path, pen().widthF()))
            repaint(rect);
    } else {
        // The changed area knows nothing of the pen: a width of 4 adds 5 pixels on each side.
        const qreal extra = margin(pen().widthF());
        repaint(changed.adjusted(-extra, -extra, extra, extra));
    }
    m_path = path;
}

// Updates of one item merge into one rectangle; the scene keeps them apart.
void StrokeItem::repaint(const QRectF &rect)
{
    if (scene())
        scene()->update(mapRectToScene(rect));
}

void StrokeItem::finish()
{
    if (!isBeingDrawn())
        return;
    // Must come before m_reserved is cleared, because boundingRect() changes its answer at that
    // moment.
    prepareGeometryChange();
    m_reserved = QRectF();
}

QRectF StrokeItem::strokeBounds() const
{
    const qreal extra = margin(pen().widthF());
    return m_path.controlPointRect().adjusted(-extra, -extra, extra, extra);
}

QRectF StrokeItem::boundingRect() const { return isBeingDrawn() ? m_reserved : strokeBounds(); }

QPainterPath StrokeItem::shape() const
{
    QPainterPathStroker stroker(pen());
    // At least 4 wide, so that a thin line can still be hit with the pointer.
    stroker.setWidth(qMax<qreal>(pen().widthF(), 4));
    return stroker.createStroke(m_path);
}

void StrokeItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setCompositionMode(m_mode);
    painter->setPen(pen());
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(m_path);
    painter->restore();
    if (isSelected()) {
        painter->setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(strokeBounds().adjusted(1, 1, -1, -1));
    }
}

QList<QRectF> StrokeItem::cover(const QPainterPath &path, qreal width)
{
    const qreal extra = margin(width);
    QList<QRectF> rects;
    for (const QPolygonF &polygon : path.toSubpathPolygons()) {
        for (qsizetype i = 0; i < polygon.size(); ++i) {
            const QPointF from = polygon[i];
            // The last point is paired with itself, so a subpath of a single point still gets a
            // rectangle.
            const QPointF to = i + 1 < polygon.size() ? polygon[i + 1] : from;
            // A line of 100 pixels gives 3 pieces; a length of zero would give none without the
            // minimum of 1.
            const int pieces = qMax(1, int(std::ceil(QLineF(from, to).length() / kPieceLength)));
            for (int piece = 0; piece < pieces; ++piece) {
                const QPointF a = from + (to - from) * piece / pieces;
                const QPointF b = from + (to - from) * (piece + 1) / pieces;
                rects.append(QRectF(a, b).normalized().adjusted(-extra, -extra, extra, extra));
            }
        }
    }
    return rects;
}
