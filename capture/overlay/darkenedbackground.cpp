/*
 * Draws the captured picture with black blended over it, limited to the exposed pixels that
 * nothing opaque will hide. paint() asks exposedRegion() for those pixels and offers them to
 * paintDirectly(), which collects row pointers and has darkenRows() write the result into the
 * painter's image. When that declines, paint() falls back to two QPainter steps, a copy and a
 * translucent fill.
 */
#include "capture/overlay/darkenedbackground.h"

#include "capture/overlay/darkening.h"
#include "capture/overlay/highlightedarea.h"
#include "capture/overlay/opaquecover.h"

#include <QPaintEngine>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <thread>

namespace {

// Both formats keep a pixel as one 0xAARRGGBB word, which lets a scan line be read as QRgb.
bool isPlain32Bit(const QImage &image)
{
    return (image.format() == QImage::Format_RGB32 ||
            image.format() == QImage::Format_ARGB32_Premultiplied) &&
           image.devicePixelRatio() == 1.0;
}

struct Row {
    const QRgb *source;
    QRgb *target;
    int count;
};

void darkenRows(const QList<Row> &rows, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i)
        Darkening::darkenRow(rows[i].source, rows[i].target, rows[i].count);
}

// One core alone does not keep the memory busy: a large area is shared with a second thread.
void darkenRows(const QList<Row> &rows)
{
    constexpr qint64 kWorthASecondThread = 1 << 18;
    qint64 pixels = 0;
    for (const Row &row : rows)
        pixels += row.count;
    if (pixels < kWorthASecondThread) {
        darkenRows(rows, 0, rows.size());
        return;
    }
    qsizetype half = 0;
    // Split by pixels, since rows differ in width: 1080 rows of 1920 are 2,073,600 pixels, and
    // done reaches 1,036,800 at half = 540.
    for (qint64 done = 0; done < pixels / 2; ++half)
        done += rows[half].count;
    std::thread helper([&rows, half] { darkenRows(rows, 0, half); });
    darkenRows(rows, half, rows.size());
    // The helper reads rows by reference and writes into the painter's image, so it has to end
    // before this returns.
    helper.join();
}

} // namespace

DarkenedBackground::DarkenedBackground(const QPixmap &screenshot)
    : QGraphicsPixmapItem(screenshot)
{
    // Without this flag exposedRect would be the whole bounding rectangle rather than the part to
    // repaint.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    setShapeMode(QGraphicsPixmapItem::BoundingRectShape);
    // Below everything, pixelated areas included.
    setZValue(-3);
}

QRegion DarkenedBackground::exposedRegion(const QStyleOptionGraphicsItem *option) const
{
    QRegion exposed(option->exposedRect.toAlignedRect() & boundingRect().toAlignedRect());
    // Hidden or in another scene, the area paints nothing here, so its pixels stay in the region.
    if (m_coveredBy && m_coveredBy->scene() == scene() && m_coveredBy->isVisible())
        exposed -= QRegion(m_coveredBy->area());
    return exposed - opaqueCover(this, exposed.boundingRect());
}

void DarkenedBackground::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRegion exposed = exposedRegion(option);
    if (exposed.isEmpty() || paintDirectly(painter, exposed))
        return;
    // On a scaled screen the pixmap holds device pixels: copy those, at full resolution.
    const qreal ratio = pixmap().devicePixelRatio();
    for (const QRect &rect : exposed) {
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
    const QPoint offset(qRound(transform.dx()), qRound(transform.dy()));
    // A shift of 10.5 rounds to 11, differs from the mapped origin and is refused.
    if (!isPlain32Bit(*target) || !isPlain32Bit(source) ||
        transform.type() > QTransform::TxTranslate || QPointF(offset) != transform.map(QPointF()) ||
        painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;

    // The painter's clip is in item coordinates and so applies before the translation; the system
    // clip is in device pixels and applies after it.
    QRegion pixels = painter->hasClipping() ? region & painter->clipRegion() : region;
    pixels = pixels.translated(offset) & target->rect();
    if (!engine->systemClip().isEmpty())
        pixels &= engine->systemClip();
    uchar *bits = target->bits();
    QList<Row> rows;
    for (const QRect &rect : pixels) {
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // With an offset of (100, 50), target pixel (130, 60) comes from source pixel (30,
            // 10).
            const QPoint from = QPoint(rect.left(), y) - offset;
            const auto *in =
                reinterpret_cast<const QRgb *>(source.constScanLine(from.y())) + from.x();
            auto *out = reinterpret_cast<QRgb *>(bits + qsizetype(y) * target->bytesPerLine()) +
                        rect.left();
            rows.append({in, out, rect.width()});
        }
    }
    darkenRows(rows);
    return true;
}
