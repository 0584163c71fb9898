/*
 * Covers a rectangle of the desktop with blocks, each in the average colour of the pixels beneath
 * it. setRect() and moves of the item lead to refresh(), which picks the block size, averages the
 * desktop's device pixels and keeps one pixel per block in m_averages; paint() takes its colours
 * from there and does no averaging. blockStart() sets the block borders for averaging and painting
 * alike, so a change to it affects both. While m_averages is null nothing is painted.
 */
#include "capture/items/pixelatedarea.h"

#include "capture/overlay/darkening.h"
#include "capture/overlay/highlightedarea.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionGraphicsItem>

#include <cmath>
#include <thread>
#include <vector>

namespace {

// A rectangle is cut into at most about this many blocks along its longer side.
constexpr int kBlocksAlong = 40;
// Below the lines, arrows, shapes and labels, above the desktop and the highlighted area.
constexpr qreal kPixelatedZ = -1;

bool isPlain32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

} // namespace

// Neither pointer is owned. The desktop is read again by refresh() and paint(), so it has to
// outlive the area; undimmed may be null. A base below 1 becomes 1, which keeps block sizes
// positive.
PixelatedArea::PixelatedArea(const QPixmap *desktop, const HighlightedArea *undimmed, int baseBlock)
    : m_desktop(desktop)
    , m_undimmed(undimmed)
    , m_base(qMax(1, baseBlock))
{
    setZValue(kPixelatedZ);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    // Without this flag itemChange() hears of no moves, and a dragged area would carry the
    // averages of its old place along.
    setFlag(QGraphicsItem::ItemSendsGeometryChanges);
}

int PixelatedArea::blockSize(int base, const QSize &size)
{
    const int longer = qMax(size.width(), size.height());
    // Rounded up, so that the count stays within the limit: with base 10, a longer side of 800
    // gives 839 / 40 = 20, and 801 gives 21. A side of 200 gives only 5, so the base of 10 holds.
    return qMax(base, (longer + kBlocksAlong - 1) / kBlocksAlong);
}

int PixelatedArea::blockStart(int i, int count, int block, int length)
{
    // The last block takes the remainder. A length of 47 in blocks of 10 has 4 blocks, starting at
    // 0, 10, 20 and 30; index 4 gives 47, so the last is 17 long. A length of 7 has one block,
    // from 0 to 7.
    return i < count ? i * block : length;
}

QImage PixelatedArea::averages(const QImage &image, const QRect &pixels, int block)
{
    QRect area = pixels & image.rect();
    if (area.isEmpty() || block < 1)
        return {};
    QImage source = image;
    if (!isPlain32Bit(image.format())) {
        // Only the needed part is converted, so area has to be restated in the copy's own
        // coordinates.
        source = image.copy(area).convertToFormat(QImage::Format_RGB32);
        area = source.rect();
    }
    const int columns = qMax(1, area.width() / block);
    const int rows = qMax(1, area.height() / block);
    QImage result(columns, rows, QImage::Format_RGB32);
    // Taken here: scanLine() of a shared image is not for two threads at once.
    QList<QRgb *> out;
    for (int row = 0; row < rows; ++row)
        out.append(reinterpret_cast<QRgb *>(result.scanLine(row)));
    const auto averageRows = [&](int from, int to) {
        averageBlockRows(source, area, block, out, from, to);
    };
    // One core alone does not keep the memory busy: a large area is shared with a second thread.
    constexpr qint64 kWorthASecondThread = 1 << 18;
    // One row of blocks cannot be shared out. An area of 512 x 512 pixels just reaches the limit
    // and gets the second thread.
    if (rows < 2 || qint64(area.width()) * area.height() < kWorthASecondThread) {
        averageRows(0, rows);
        return result;
    }
    // Of 5 rows the helper takes 0 and 1, this thread 2 to 4, so no line is written by both. The
    // helper works on this function's locals by reference and must be joined before they go.
    std::thread helper(averageRows, 0, rows / 2);
    averageRows(rows / 2, rows);
    helper.join();
    return result;
}

// Rows from to to (exclusive) of averages(), each into its line of out.
void PixelatedArea::averageBlockRows(const QImage &source, const QRect &area, int block,
                                     const QList<QRgb *> &out, int from, int to)
{
    const int columns = qMax(1, area.width() / block);
    const int rows = int(out.size());
    // Three totals per column let a row of blocks be summed line by line, in the order the pixels
    // lie in memory. They are 64 bits wide because at 255 per pixel 32 bits would overflow after
    // some 16.8 million pixels.
    std::vector<quint64> sums(size_t(columns) * 3);
    for (int row = from; row < to; ++row) {
        const int top = blockStart(row, rows, block, area.height());
        const int bottom = blockStart(row + 1, rows, block, area.height());
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = area.top() + top; y < area.top() + bottom; ++y) {
            const auto *line =
                reinterpret_cast<const QRgb *>(source.constScanLine(y)) + area.left();
            for (int column = 0; column < columns; ++column) {
                const int end = blockStart(column + 1, columns, block, area.width());
                quint64 red = 0, green = 0, blue = 0;
                for (int x = column * block; x < end; ++x) {
                    red += qRed(line[x]);
                    green += qGreen(line[x]);
                    blue += qBlue(line[x]);
                }
                sums[3 * column] += red;
                sums[3 * column + 1] += green;
                sums[3 * column + 2] += blue;
            }
        }
        for (int column = 0; column < columns; ++column) {
            const int width = blockStart(column + 1, columns, block, area.width()) - column * block;
            const quint64 count = quint64(width) * quint64(bottom - top);
            const auto mean = [&](int channel) {
                // Half the count is added to round to the nearest value: a sum of 1003 over 4
                // pixels gives 1005 / 4 = 251, where plain division gives 250.
                return int((sums[3 * column + channel] + count / 2) / count);
            };
            out[row][column] = qRgb(mean(0), mean(1), mean(2));
        }
    }
}

QImage PixelatedArea::averages(const QImage &image, const QRect &pixels, int block,
                               const QImage &earlier, const QRect &earlierPixels)
{
    // Earlier averages are reused only if the top left corner is the same and their size is what
    // this block size gives for the earlier rectangle; otherwise everything is averaged anew. The
    // image's content is not compared, so it must be the one the earlier averages came from.
    const QRect area = pixels & image.rect();
    const QRect earlierArea = earlierPixels & image.rect();
    if (earlier.isNull() || area.isEmpty() || block < 1 || !isPlain32Bit(image.format()) ||
        area.topLeft() != earlierArea.topLeft() ||
        earlier.size() !=
            QSize(qMax(1, earlierArea.width() / block), qMax(1, earlierArea.height() / block)))
        return averages(image, pixels, block);
    const int columns = qMax(1, area.width() / block);
    const int rows = qMax(1, area.height() / block);
    // The last block of a row or column ends at the rectangle's edge: in either grid it differs.
    const int keptColumns = qMin(columns, earlier.width()) - 1;
    // Growing from 47 to 63 pixels in blocks of 10 turns 4 rows into 6: rows 0 to 2 are kept,
    // while row 3, once 17 high, and the new rows 4 and 5 are averaged.
    const int keptRows = qMin(rows, earlier.height()) - 1;
    QImage result(columns, rows, QImage::Format_RGB32);
    for (int row = 0; row < rows; ++row) {
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(row));
        for (int column = 0; column < columns; ++column) {
            if (row < keptRows && column < keptColumns)
                out[column] = earlier.pixel(column, row);
            else
                out[column] = blockAverage(image, area, block, {columns, rows}, column, row);
        }
    }
    return result;
}

// Averages a single block with the same borders and rounding as averageBlockRows(). The two have
// to stay alike, or reused and fresh blocks would differ in one picture. The image must hold 32
// bits per pixel, which the caller has checked.
QRgb PixelatedArea::blockAverage(const QImage &image, const QRect &area, int block, QSize blocks,
                                 int column, int row)
{
    const int left = blockStart(column, blocks.width(), block, area.width());
    const int right = blockStart(column + 1, blocks.width(), block, area.width());
    const int top = blockStart(row, blocks.height(), block, area.height());
    const int bottom = blockStart(row + 1, blocks.height(), block, area.height());
    quint64 red = 0, green = 0, blue = 0;
    for (int y = area.top() + top; y < area.top() + bottom; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y)) + area.left();
        for (int x = left; x < right; ++x) {
            red += qRed(line[x]);
            green += qGreen(line[x]);
            blue += qBlue(line[x]);
        }
    }
    const quint64 count = quint64(right - left) * quint64(bottom - top);
    return qRgb(int((red + count / 2) / count), int((green + count / 2) / count),
                int((blue + count / 2) / count));
}

void PixelatedArea::setRect(const QRect &rect)
{
    // Has to come before m_rect changes, while boundingRect() still gives the scene the old
    // rectangle.
    prepareGeometryChange();
    m_rect = rect;
    refresh();
}

// The desktop's pixels are device pixels: on a scaled screen a block covers block x ratio of them.
void PixelatedArea::refresh()
{
    m_block = blockSize(m_base, m_rect.size());
    const qreal ratio = m_desktop->devicePixelRatio();
    // m_rect is relative to the item, so its position is added to find the pixels beneath it.
    const QRect onDesktop = m_rect.translated(pos().toPoint());
    const QRect pixels(onDesktop.topLeft() * ratio, onDesktop.size() * ratio);
    // Stretched by its far corner, the area keeps its grid: only its last blocks change.
    m_averages = averages(m_desktop->toImage(), pixels, qMax(1, qRound(m_block * ratio)),
                          m_averages, m_pixels);
    // Stored only now, since averages() needs the rectangle that the previous averages were made
    // from.
    m_pixels = pixels;
    update();
}

QRectF PixelatedArea::boundingRect() const { return QRectF(m_rect); }

QPainterPath PixelatedArea::opaqueArea() const
{
    QPainterPath path;
    // Without averages paint() draws nothing, so the area must not claim to hide what lies below.
    if (!m_averages.isNull())
        path.addRect(QRectF(m_rect));
    return path;
}

void PixelatedArea::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRect exposed = option->exposedRect.toAlignedRect() & m_rect;
    if (m_averages.isNull() || exposed.isEmpty())
        return;
    const int columns = m_averages.width();
    const int rows = m_averages.height();
    const qreal ratio = m_desktop->devicePixelRatio();
    const int block = qMax(1, qRound(m_block * ratio));
    const QSize pixels = m_rect.size() * ratio;
    // Outside the selection a block is dimmed as the desktop around it: its colour darkened,
    // painted in the same single pass. The selection's frame stays in sight.
    const bool onScreen = m_undimmed && m_undimmed->isVisible();
    // The highlighted area's rectangles are shifted by minus the item's position, into the
    // coordinates painted in here.
    const QPoint offset = -pos().toPoint();
    const QRegion undimmed =
        onScreen ? QRegion(m_undimmed->area().translated(offset)) : QRegion(m_rect);
    const QRegion frame = onScreen ? m_undimmed->frame().translated(offset) : QRegion();
    for (int row = 0; row < rows; ++row) {
        // Borders are found in device pixels and divided back: at ratio 1.5 a block of 10 is 15
        // device pixels, and the second one starts at 15 / 1.5 = 10.
        const qreal top = blockStart(row, rows, block, pixels.height()) / ratio;
        const qreal bottom = blockStart(row + 1, rows, block, pixels.height()) / ratio;
        for (int column = 0; column < columns; ++column) {
            const qreal left = blockStart(column, columns, block, pixels.width()) / ratio;
            const qreal right = blockStart(column + 1, columns, block, pixels.width()) / ratio;
            // Aligning rounds outwards, so at fractional borders neighbouring boxes overlap by a
            // pixel instead of leaving a gap.
            const QRect box = QRectF(QPointF(left, top), QPointF(right, bottom))
                                  .translated(m_rect.topLeft())
                                  .toAlignedRect() &
                              exposed;
            if (box.isEmpty())
                continue;
            const QRgb colour = m_averages.pixel(column, row);
            // Each box falls into up to three parts: inside the selection it gets the plain
            // colour, outside the darkened one, and the frame's pixels outside are left alone.
            const QRegion inside = undimmed & box;
            for (const QRect &rect : inside)
                painter->fillRect(rect, QColor::fromRgb(colour));
            for (const QRect &rect : QRegion(box) - inside - frame)
                painter->fillRect(rect, QColor::fromRgb(Darkening::darkened(colour)));
        }
    }
    if (isSelected()) {
        painter->setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half a pixel inwards keeps the whole dashed line
        // within boundingRect().
        painter->drawRect(QRectF(m_rect).adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

// Whole pixels only: a block between pixels would let the desktop show at its edges.
QVariant PixelatedArea::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionChange) {
        // This change is announced before the move, and the value returned becomes the position:
        // 12.4 turns into 12, 12.5 into 13.
        const QPointF position = value.toPointF();
        return QPointF(std::round(position.x()), std::round(position.y()));
    }
    // Only at this point does pos() give the new place, which refresh() reads.
    if (change == ItemPositionHasChanged)
        refresh();
    return QGraphicsItem::itemChange(change, value);
}
