/*
 * Asks the scene for the items touching rect, unites the opaque areas of those with a higher z
 * value, and cuts the union back to rect; an item outside a scene gets an empty region.
 */
#include "capture/overlay/opaquecover.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPainterPath>
#include <QPolygon>

QRegion opaqueCover(const QGraphicsItem *item, const QRect &rect)
{
    QRegion covered;
    const QGraphicsScene *scene = item->scene();
    if (!scene)
        return covered;
    const QList<QGraphicsItem *> items = scene->items(QRectF(rect));
    for (const QGraphicsItem *above : items) {
        // Items of equal z value are left out, even those painted later.
        if (above == item || !above->isVisible() || above->zValue() <= item->zValue())
            continue;
        const QPainterPath opaque = above->opaqueArea();
        if (!opaque.isEmpty())
            covered += QRegion(above->mapToScene(opaque).toFillPolygon().toPolygon());
    }
    return covered & rect;
}
