#pragma once

#include <QGraphicsItem>
#include <QImage>
#include <QRect>

class HighlightedArea;
class QPixmap;

// A rectangle of the frozen desktop shown as coarse blocks, each the average of the desktop's
// pixels under it, so that what lay there cannot be read and cannot be recovered: the blocks are
// painted opaquely, and the image composed from the scene holds nothing but the averages. They are
// worked out from the desktop whenever the rectangle or its place changes, never while painting;
// moved or deleted, the area shows or leaves the desktop as it was. Outside the undimmed selection
// it is dimmed like the rest of the desktop. It lies below every other drawing.
class PixelatedArea : public QGraphicsItem {
public:
    enum { Type = UserType + 2 };

    // desktop and undimmed are the capture's and must outlive the item; baseBlock is the smallest
    // block's side.
    PixelatedArea(const QPixmap *desktop, const HighlightedArea *undimmed, int baseBlock);

    // In item coordinates; right and bottom inclusive.
    void setRect(const QRect &rect);
    QRect rect() const { return m_rect; }
    int blockSize() const { return m_block; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    // Every pixel of the rectangle is painted with a block's colour, but for the selection's
    // frame on screen, which the highlighted area paints.
    QPainterPath opaqueArea() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The side of a block for a rectangle: at least base, and larger for larger rectangles, so
    // that a large area is not left in blocks small enough to read through.
    static int blockSize(int base, const QSize &size);
    // The average of each block of pixels (a rectangle of image) in rows of blocks. Blocks are
    // block pixels wide and high from the top-left corner; the last of a row or column also takes
    // the remainder, so no block is a thin sliver whose few pixels would be shown as they are.
    static QImage averages(const QImage &image, const QRect &pixels, int block);
    // As above, taking from earlier, the averages of earlierPixels with the same block, the
    // blocks that both grids share: where both start at the same corner, all but the last row and
    // column of either.
    static QImage averages(const QImage &image, const QRect &pixels, int block,
                           const QImage &earlier, const QRect &earlierPixels);
    // Where the block of averages() at column (or row) i starts and ends (exclusive), for a side
    // of length pixels.
    static int blockStart(int i, int count, int block, int length);

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    static QRgb blockAverage(const QImage &image, const QRect &area, int block, QSize blocks,
                             int column, int row);
    static void averageBlockRows(const QImage &source, const QRect &area, int block,
                                 const QList<QRgb *> &out, int from, int to);
    void refresh();

    const QPixmap *m_desktop;
    const HighlightedArea *m_undimmed;
    int m_base;
    QRect m_rect;
    int m_block = 0;
    // One pixel for each block, of m_pixels: the area in device pixels of the desktop.
    QImage m_averages;
    QRect m_pixels;
};
