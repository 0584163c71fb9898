#pragma once

#include <QGraphicsTextItem>

// A text label on the capture: movable and selectable; it stops being editable when it loses the
// focus, and a double click makes it editable again.
class TextItem : public QGraphicsTextItem {
    Q_OBJECT

public:
    explicit TextItem(QGraphicsItem *parent);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;
};
