#include "capture/overlay/sentimage.h"

#include "platform/screenscale.h"

#include <QGraphicsScene>
#include <QImage>

#include <utility>

namespace {

// The part of image inside rect, on image's own memory, which the part keeps alive; read-only,
// so that painting on it makes a copy instead of changing image.
QImage partOf(const QImage &image, const QRect &rect)
{
    auto *whole = new QImage(image);
    const uchar *first = whole->constBits() + qsizetype(rect.y()) * whole->bytesPerLine() +
                         qsizetype(rect.x()) * (whole->depth() / 8);
    return QImage(
        first, rect.width(), rect.height(), whole->bytesPerLine(), whole->format(),
        [](void *held) { delete static_cast<QImage *>(held); }, whole);
}

} // namespace

// Neither selection outlines nor a text cursor belong in the image. A part of the desktop kept
// briefly is no copy: it lies on the desktop's memory, which memory new to the process would cost
// in page faults.
QPixmap SentImage::compose(QGraphicsScene &scene, QPixmap &desktop, const QRectF &selection,
                           QPainter::RenderHints hints, Keeping keeping)
{
    scene.clearSelection();
    scene.setFocusItem(nullptr);
    {
        QPainter painter(&desktop);
        painter.setRenderHints(hints);
        painter.setClipRect(selection);
        scene.render(&painter, selection, selection);
    }
    const qreal ratio = desktop.devicePixelRatio();
    QPixmap pixels = std::exchange(desktop, QPixmap());
    pixels.setDevicePixelRatio(1);
    const QRect part = ScreenScale::pixelsOf(selection, ratio);
    if (part == pixels.rect())
        return pixels;
    if (keeping == Keeping::Briefly && pixels.rect().contains(part))
        return QPixmap::fromImage(partOf(pixels.toImage(), part));
    return pixels.copy(part);
}
