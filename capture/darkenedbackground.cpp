#include "capture/darkenedbackground.h"

#include "capture/highlightedarea.h"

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
    QRegion exposed = QRegion(option->exposedRect.toAlignedRect() & boundingRect().toAlignedRect());
    if (m_coveredBy && m_coveredBy->scene() == scene() && m_coveredBy->isVisible())
        exposed -= QRegion(m_coveredBy->area());
    // On a scaled screen the pixmap holds device pixels: copy those, at full resolution.
    const qreal ratio = pixmap().devicePixelRatio();
    for (const QRect &rect : exposed) {
        painter->drawPixmap(QRectF(rect), pixmap(),
                            QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
        painter->fillRect(rect, QColor(0, 0, 0, kShade));
    }
}
