#pragma once

#include <QGraphicsPixmapItem>

// The selected rectangle: the undimmed screen pixels of the selection drawn over the darkened
// background, with a one-pixel green frame just outside them. Holds the whole undimmed desktop as
// its pixmap and paints only the part of the selection that is exposed.
class HighlightedArea : public QGraphicsPixmapItem {
public:
    HighlightedArea(const QPixmap &pixmap, QGraphicsItem *parent);

    // Shows the pixels x..x+width by y..y+height (both ends inclusive); a width or height of 0
    // shows nothing. Repaints only what changed.
    void setArea(int x, int y, int width, int height);

    // The undimmed pixels, empty when nothing is shown.
    QRect area() const;
    // The green frame's pixels around them.
    QRegion frame() const;

    // The pixels that look different after the area moved from before to after.
    static QRegion changedRegion(const QRect &before, const QRect &after);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
};
