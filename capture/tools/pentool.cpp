/*
 * Turns a drag of the mouse into a smoothed stroke. begin() puts a StrokeItem with a single point
 * into the scene, stretch() extends the list of points and rebuilds the item's path from it, and
 * finish() ends the stroke and empties the list. begin() has to come first, since stretch() reads
 * the last point of the list.
 */
#include "capture/tools/pentool.h"

#include "capture/items/strokeitem.h"
#include "capture/tools/drawingstyle.h"

#include <QGraphicsScene>
#include <QPen>
#include <QPolygonF>

namespace {

// Closer points than this add nothing but the hand's tremor.
constexpr qreal kMinStep = 2;

} // namespace

PenTool::PenTool(QObject *parent, const CaptureContext &context, Stroke stroke)
    : DragTool(parent, context)
    , m_stroke(stroke)
{
}

// Line sizes 1, 2 and 3 give widths of 12, 16 and 20.
int PenTool::highlighterWidth(int lineSize) { return 8 + 4 * lineSize; }

QPainterPath PenTool::smoothPath(const QList<QPointF> &points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    if (points.size() == 1) {
        path.lineTo(points.first()); // a dot
        return path;
    }
    // Each inner point bends a curve that ends halfway to the next point. For points at 0, 10 and
    // 20 the curve bends at 10 and ends at 15, and the line after the loop covers 15 to 20; two
    // points give just that line.
    for (qsizetype i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    path.lineTo(points.last());
    return path;
}

QGraphicsItem *PenTool::begin(const QPointF &start)
{
    const QColor color = m_context.menu->color();
    const int size = m_context.menu->lineSize();
    StrokeItem *item = nullptr;
    if (m_stroke == Stroke::Pen)
        item = new StrokeItem(QPen(color, size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin),
                              m_context.scene->sceneRect());
    else
        item = new StrokeItem(
            QPen(color, highlighterWidth(size), Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin),
            m_context.scene->sceneRect(), QPainter::CompositionMode_Multiply);
    m_points = {start};
    m_straight = false;
    item->setPath(smoothPath(m_points));
    m_context.scene->addItem(item);
    return item;
}

// Only the last curves change when a point is added: they lie within the last three points.
void PenTool::stretch(const QPointF &start, const QPointF &end, bool constrained)
{
    if (m_stroke == Stroke::Highlighter && constrained) {
        m_points = {start, end};
        m_straight = true;
        stroke()->setPath(smoothPath(m_points));
        return;
    }
    if (QLineF(m_points.last(), end).length() < kMinStep)
        return;
    m_points.append(end);
    // Shift was let go: the straight line's two points stay as the beginning of the free stroke.
    if (m_straight) {
        m_straight = false;
        stroke()->setPath(smoothPath(m_points));
        return;
    }
    // With d added after a, b and c, the line's old end from the middle of b and c to c becomes a
    // curve around c and a line to d, all inside the triangle b, c, d. qMax covers a list of two
    // points.
    const QRectF changed =
        QPolygonF(m_points.mid(qMax<qsizetype>(0, m_points.size() - 3))).boundingRect();
    stroke()->setPath(smoothPath(m_points), changed);
}

void PenTool::finish()
{
    stroke()->finish();
    m_points.clear();
}

StrokeItem *PenTool::stroke() const { return static_cast<StrokeItem *>(item()); }
