#pragma once

#include <QGraphicsItem>
#include <QRect>
#include <QString>

// The selection's width x height in pixels of the image that would be sent, in a small box just
// outside a corner of the selection: above its top-left corner, or below its bottom-left one when
// there is no room above, or inside the top-left corner when the selection leaves no room on the
// desktop. It lies above everything drawn, takes no mouse input and is left out of the sent image.
// It is measured only while shown, so that a hidden label costs no text layout.
class SelectionSizeLabel : public QGraphicsItem {
public:
    // desktop: where the label must stay, in scene coordinates.
    explicit SelectionSizeLabel(const QRect &desktop);

    // The selection in scene coordinates and the size of its image in pixels.
    void setSelection(const QRect &selection, const QSize &pixels);

    QString text() const { return m_text; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;

private:
    void layOut();
    QPoint place(const QSize &box) const;

    QRect m_desktop;
    QRect m_selection;
    QString m_text;
    QRect m_box;
};
