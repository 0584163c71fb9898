#include "capture/items/arrow.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

Arrow::Arrow(QGraphicsItem *parent)
    : QGraphicsLineItem(parent)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

// The angle constants are the rounded values the head was designed with; using exact multiples of
// pi would tilt heads by a fraction of a degree.
QPolygonF Arrow::headPolygon(const QLineF &line, qreal headSize)
{
    const QPointF p1 = line.p1();
    const QPointF p2 = line.p2();
    if (p1 == p2)
        return {};
    const qreal dx = p2.x() - p1.x();
    const qreal dy = p2.y() - p1.y();
    qreal angle = std::acos(dx / std::hypot(dx, dy));
    if (dy >= 0)
        angle = 6.28 - angle;
    const QPointF corner1 =
        p2 - QPointF(std::sin(angle + 1.256) * headSize, std::cos(angle + 1.256) * headSize);
    const QPointF corner2 = p2 - QPointF(std::sin(angle + 3.14 - 1.256) * headSize,
                                         std::cos(angle + 3.14 - 1.256) * headSize);
    return QPolygonF({p2, corner1, corner2});
}

QPolygonF Arrow::arrowHead() const { return headPolygon(line(), qreal(pen().width() * 7)); }

// The head can reach behind the start of a short arrow and further sideways than the line; the
// rectangle covers it with its stroke so that no trace is left behind when the arrow changes.
QRectF Arrow::boundingRect() const
{
    const qreal extra = (pen().width() + 20) * 0.5;
    const QRectF lineRect = QRectF(line().p1(), QSizeF(line().dx(), line().dy())).normalized();
    const qreal headExtra = pen().width() * 0.5 + 1;
    return lineRect.adjusted(-extra, -extra, extra, extra)
        .united(arrowHead().boundingRect().adjusted(-headExtra, -headExtra, headExtra, headExtra));
}

QPainterPath Arrow::shape() const
{
    QPainterPath path = QGraphicsLineItem::shape();
    path.addPolygon(arrowHead());
    return path;
}

void Arrow::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QPen headPen = pen();
    const QColor color = headPen.color();
    painter->setPen(headPen);
    painter->setBrush(QBrush(color, Qt::SolidPattern));
    const QLineF l = line();
    if (l.p1() == l.p2())
        return;
    painter->drawLine(l);
    painter->drawPolygon(arrowHead(), Qt::OddEvenFill);
    if (isSelected()) {
        painter->setPen(QPen(QBrush(Qt::black, Qt::SolidPattern), 1.0, Qt::DashLine, Qt::SquareCap,
                             Qt::BevelJoin));
        painter->setBrush(QBrush(Qt::transparent, Qt::SolidPattern));
        painter->drawRect(int(l.x1()), int(l.y1()), int(l.dx()), int(l.dy()));
    }
}
