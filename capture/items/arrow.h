#pragma once

#include <QGraphicsLineItem>
#include <QPolygonF>

// A line with a filled triangular head at its end point, head size = pen width x 7. When selected
// it shows a dashed black box spanning its two end points.
class Arrow : public QGraphicsLineItem {
public:
    explicit Arrow(QGraphicsItem *parent);

    // The head's tip (the line's end) and its two back corners, each headSize away from the tip at
    // about 18 degrees either side of the line; empty for a line of zero length.
    static QPolygonF headPolygon(const QLineF &line, qreal headSize);

    QPolygonF arrowHead() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
