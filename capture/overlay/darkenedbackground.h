#pragma once

#include <QGraphicsPixmapItem>

class HighlightedArea;

// The frozen desktop, darkened. The darkening happens while painting, pixels as they are exposed:
// no darkened copy of the whole desktop is ever made, and the first frame costs one pass over the
// screen instead of a copy, a blend and then a paint.
class DarkenedBackground : public QGraphicsPixmapItem {
public:
    explicit DarkenedBackground(const QPixmap &screenshot);

    // The highlighted area paints its pixels opaquely over this item: they are left out here.
    void setCoveredBy(const HighlightedArea *area) { m_coveredBy = area; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRegion exposedRegion(const QStyleOptionGraphicsItem *option) const;
    // Writes the darkened pixels straight into the image under a raster painter, in one pass;
    // false, having done nothing, where the painter's state asks for QPainter's own drawing.
    bool paintDirectly(QPainter *painter, const QRegion &region) const;

    const HighlightedArea *m_coveredBy = nullptr;
};
