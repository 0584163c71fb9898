#pragma once

#include <QGraphicsPixmapItem>

// The frozen desktop, darkened. The darkening happens while painting, pixels as they are exposed:
// no darkened copy of the whole desktop is ever made, and the first frame costs one pass over the
// screen instead of a copy, a blend and then a paint.
class DarkenedBackground : public QGraphicsPixmapItem {
public:
    explicit DarkenedBackground(const QPixmap &screenshot);

    // Black at this alpha over every pixel.
    static constexpr int kShade = 100;

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};
