#include "capture/darkenedbackground.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

DarkenedBackground::DarkenedBackground(const QPixmap &screenshot)
    : QGraphicsPixmapItem(screenshot)
{
    setCacheMode(QGraphicsItem::NoCache);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
}

void DarkenedBackground::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRect exposed = option->exposedRect.toAlignedRect() & boundingRect().toAlignedRect();
    if (exposed.isEmpty())
        return;
    // On a scaled screen the pixmap holds device pixels: copy those, at full resolution.
    const qreal ratio = pixmap().devicePixelRatio();
    painter->drawPixmap(QRectF(exposed), pixmap(),
                        QRectF(QPointF(exposed.topLeft()) * ratio, QSizeF(exposed.size()) * ratio));
    painter->fillRect(exposed, QColor(0, 0, 0, kShade));
}
