/*
 * A text label that can be moved and selected, opened for editing by a double click and closed
 * again when it loses the focus.
 */
#include "capture/textitem.h"

TextItem::TextItem(QGraphicsItem *parent)
    : QGraphicsTextItem(parent) {
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

void TextItem::focusOutEvent(QFocusEvent *event) {
    setTextInteractionFlags(Qt::NoTextInteraction);
    QGraphicsTextItem::focusOutEvent(event);
}

void TextItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) {
    // Editing goes on before the base class sees the event, so that this same double click already
    // reaches the text editor.
    if (textInteractionFlags() == Qt::NoTextInteraction)
        setTextInteractionFlags(Qt::TextEditorInteraction);
    QGraphicsTextItem::mouseDoubleClickEvent(event);
}
