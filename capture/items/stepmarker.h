#pragma once

#include <QColor>
#include <QGraphicsItem>

// A numbered step on the capture: a filled circle in the menu's colour with its number in white,
// or in black on a light colour. The number is the marker's for good: taking other markers away
// renumbers nothing.
class StepMarker : public QGraphicsItem {
public:
    enum { Type = UserType + 3 };

    // Centred on the item's position.
    StepMarker(int number, const QColor &color, int diameter);

    int number() const { return m_number; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRectF circle() const;

    int m_number;
    QColor m_color;
    int m_diameter;
};
