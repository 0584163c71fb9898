/*
 * Paints the frozen desktop darkened, limited to what is exposed and not hidden by the highlighted
 * area. paint() works out that region and offers it to paintDirectly(), which writes darkened
 * pixels straight into the target image. That method makes all its checks before it touches a
 * pixel, so when it returns false the target is unchanged and paint() can copy and shade each
 * rectangle through QPainter instead.
 */
#include "capture/darkenedbackground.h"

#include "capture/darkening.h"
#include "capture/highlightedarea.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace {

bool isPlain32Bit(const QImage &image)
{
    return (image.format() == QImage::Format_RGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied) &&
           image.devicePixelRatio() == 1.0;
}

} // namespace

DarkenedBackground::DarkenedBackground(const QPixmap &screenshot)
    : QGraphicsPixmapItem(screenshot)
{
    setCacheMode(QGraphicsItem::NoCache);
    // Without this flag Qt passes the whole bounding rectangle as exposedRect, and exposedRegion()
    // could not narrow the work to what changed.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
}

QRegion DarkenedBackground::exposedRegion(const QStyleOptionGraphicsItem *option) const
{
    QRegion exposed(option->exposedRect.toAlignedRect() & boundingRect().toAlignedRect());
    // The covering area counts only while it is visible in this same scene; otherwise the desktop
    // under it would stay unpainted.
    if (m_coveredBy && m_coveredBy->scene() == scene() && m_coveredBy->isVisible())
        exposed -= QRegion(m_coveredBy->area());
    return exposed;
}

void DarkenedBackground::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRegion exposed = exposedRegion(option);
    if (exposed.isEmpty() || paintDirectly(painter, exposed))
        return;
    // On a scaled screen the pixmap holds device pixels: copy those, at full resolution.
    const qreal ratio = pixmap().devicePixelRatio();
    for (const QRect &rect : exposed) {
        // At ratio 2, a rectangle at (10, 20) of 30 x 40 reads the pixmap from (20, 40) at 60 x
        // 80.
        painter->drawPixmap(QRectF(rect), pixmap(),
                            QRectF(QPointF(rect.topLeft()) * ratio, QSizeF(rect.size()) * ratio));
        painter->fillRect(rect, QColor(0, 0, 0, Darkening::kShade));
    }
}

// QPainter would copy the pixels and then blend black over them, a second pass over the same
// memory. Only for the plain case: a raster image without scaling, whole-pixel offsets only,
// nothing but the painter's clips to honour.
bool DarkenedBackground::paintDirectly(QPainter *painter, const QRegion &region) const
{
    QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || !engine->paintDevice() ||
        engine->paintDevice()->devType() != QInternal::Image)
        return false;
    auto *target = static_cast<QImage *>(engine->paintDevice());
    const QImage source = pixmap().toImage();
    const QTransform transform = painter->deviceTransform();
    // A shift of 100.5 rounds to 101, which differs from the mapped origin, so the check below
    // leaves it to QPainter.
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    if (!isPlain32Bit(*target) || !isPlain32Bit(source) ||
        transform.type() > QTransform::TxTranslate || QPointF(offset) != transform.map(QPointF()) ||
        painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;

    // The painter's clip is in item coordinates like region, so they are intersected before the
    // shift; the image's bounds and the system clip are in device pixels and come after it.
    QRegion pixels = painter->hasClipping() ? region & painter->clipRegion() : region;
    pixels = pixels.translated(offset) & target->rect();
    if (!engine->systemClip().isEmpty())
        pixels &= engine->systemClip();
    uchar *bits = target->bits();
    for (const QRect &rect : pixels) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // With an offset of 5 to the right, target pixel x = 12 comes from source pixel x = 7.
            const QPoint from = QPoint(rect.left(), y) - offset;
            const auto *in =
                reinterpret_cast<const QRgb *>(source.constScanLine(from.y())) + from.x();
            auto *out = reinterpret_cast<QRgb *>(bits + qsizetype(y) * target->bytesPerLine()) +
                        rect.left();
            Darkening::darkenRow(in, out, rect.width());
        }
    }
    return true;
}
