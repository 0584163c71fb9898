#include "capture/overlay/highlightedarea.h"

#include "capture/overlay/opaquecover.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

QRect framed(const QRect &area) { return area.isEmpty() ? QRect() : area.adjusted(-1, -1, 1, 1); }

} // namespace

HighlightedArea::HighlightedArea(const QPixmap &pixmap, QGraphicsItem *parent)
    : QGraphicsPixmapItem(pixmap, parent)
{
    setCacheMode(QGraphicsItem::NoCache);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    // Right above the darkened desktop, below pixelated areas and every drawing.
    setZValue(-2);
}

// The bounding rectangle stays the whole desktop, so that a change of the area never makes the
// scene repaint the old and new rectangles in full; setArea() names the pixels that change.
QRectF HighlightedArea::boundingRect() const
{
    return QRectF(QPointF(0, 0), pixmap().deviceIndependentSize()).adjusted(-1, -1, 1, 1);
}

QPainterPath HighlightedArea::shape() const
{
    QPainterPath path;
    path.addRect(framed(area()));
    return path;
}

QRect HighlightedArea::area() const
{
    if (m_width == 0 || m_height == 0)
        return {};
    return QRect(m_x, m_y, m_width + 1, m_height + 1);
}

QRegion HighlightedArea::frame() const
{
    const QRect inner = area();
    return QRegion(framed(inner)).subtracted(QRegion(inner));
}

// A pixel changes when it enters or leaves the undimmed pixels or the frame.
QRegion HighlightedArea::changedRegion(const QRect &before, const QRect &after)
{
    const QRegion frameBefore = QRegion(framed(before)).subtracted(QRegion(before));
    const QRegion frameAfter = QRegion(framed(after)).subtracted(QRegion(after));
    return QRegion(before).xored(QRegion(after)) + frameBefore.xored(frameAfter);
}

void HighlightedArea::setArea(int x, int y, int width, int height)
{
    const QRect before = area();
    m_x = x;
    m_y = y;
    m_width = width;
    m_height = height;
    // Updates of one item merge into their bounding rectangle; the scene keeps them apart.
    if (!scene())
        return;
    for (const QRect &rect : changedRegion(before, area()))
        scene()->update(QRectF(rect));
}

void HighlightedArea::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRect inner = area();
    if (inner.isEmpty())
        return;
    const QRect exposed = option->exposedRect.toAlignedRect() & inner;
    // On a scaled screen the pixmap holds device pixels: copy those, at full resolution.
    const qreal ratio = pixmap().devicePixelRatio();
    const QRegion shown = QRegion(exposed) - opaqueCover(this, exposed);
    for (const QRect &rect : shown)
        painter->drawPixmap(QRectF(rect), pixmap(),
                            QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
    // The frame is filled rather than stroked: a stroke on a scaled screen would cover half of the
    // outermost selected pixels.
    for (const QRect &strip : frame())
        painter->fillRect(strip, Qt::green);
}
