#include "capture/overlay/selectionsizelabel.h"

#include <QFontMetrics>
#include <QGraphicsScene>
#include <QPainter>

namespace {

// Above the drawn items, labels included.
constexpr qreal kLabelZ = 2000;
// Between the box and the selection's green frame, and around the text.
constexpr int kGap = 3;
constexpr int kPaddingX = 5;
constexpr int kPaddingY = 2;

} // namespace

SelectionSizeLabel::SelectionSizeLabel(const QRect &desktop)
    : m_desktop(desktop)
{
    setZValue(kLabelZ);
    setAcceptedMouseButtons(Qt::NoButton);
}

void SelectionSizeLabel::setSelection(const QRect &selection, const QSize &pixels)
{
    m_selection = selection;
    m_text = QStringLiteral("%1 \u00d7 %2").arg(pixels.width()).arg(pixels.height());
    if (isVisible())
        layOut();
}

QVariant SelectionSizeLabel::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemVisibleHasChanged && value.toBool())
        layOut();
    return QGraphicsItem::itemChange(change, value);
}

// Moving the box repaints its old and its new place only.
void SelectionSizeLabel::layOut()
{
    QRect box;
    if (!m_selection.isEmpty()) {
        const QSize text = QFontMetrics(QFont()).size(Qt::TextSingleLine, m_text);
        const QSize size = text + QSize(2 * kPaddingX, 2 * kPaddingY);
        box = QRect(place(size), size);
    }
    if (box == m_box) {
        update();
        return;
    }
    // The scene repaints the old box itself: the view does not always know where the box was
    // painted (the box shown with the overlay's first frame stayed on screen when it first moved).
    if (scene())
        scene()->update(QRectF(m_box));
    prepareGeometryChange();
    m_box = box;
}

QPoint SelectionSizeLabel::place(const QSize &box) const
{
    // The green frame lies one pixel outside the selection.
    const int above = m_selection.top() - 1 - kGap - box.height();
    const int below = m_selection.bottom() + 1 + kGap + 1;
    const int rightmost = qMax(m_desktop.left(), m_desktop.right() + 1 - box.width());
    const int x = qBound(m_desktop.left(), m_selection.left() - 1, rightmost);
    if (above >= m_desktop.top())
        return QPoint(x, above);
    if (below + box.height() - 1 <= m_desktop.bottom())
        return QPoint(x, below);
    return m_selection.topLeft() + QPoint(kGap, kGap);
}

QRectF SelectionSizeLabel::boundingRect() const { return QRectF(m_box); }

void SelectionSizeLabel::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (m_box.isEmpty())
        return;
    painter->fillRect(m_box, QColor(0x00, 0x66, 0x99));
    painter->setPen(Qt::white);
    painter->setFont(QFont());
    painter->drawText(m_box, Qt::AlignCenter, m_text);
}
