/*
 * Draws a numbered disc centred on the item's origin. The bounds, the clickable shape and the
 * painting all derive from one circle, so they agree at any diameter; text size and text colour
 * are worked out at each paint.
 */
#include "capture/items/stepmarker.h"

#include <QFont>
#include <QPainter>

StepMarker::StepMarker(int number, const QColor &color, int diameter)
    : m_number(number)
    , m_color(color)
    , m_diameter(diameter)
{
}

QRectF StepMarker::circle() const
{
    const qreal radius = m_diameter / 2.0;
    return QRectF(-radius, -radius, m_diameter, m_diameter);
}

// The extra pixel leaves room for the disc's smoothed edge and for the selection frame.
QRectF StepMarker::boundingRect() const { return circle().adjusted(-1, -1, 1, 1); }

QPainterPath StepMarker::shape() const
{
    QPainterPath path;
    path.addEllipse(circle());
    return path;
}

void StepMarker::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawEllipse(circle());
    const QString text = QString::number(m_number);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // Two digits and more get smaller so that they stay inside the circle.
    font.setPixelSize(qMax(6, int(m_diameter * (text.size() > 1 ? 0.45 : 0.6))));
    painter->setFont(font);
    // Yellow has a grey value of 215 and gets a black number; pure red has 87 and gets a white
    // one.
    painter->setPen(qGray(m_color.rgb()) > 160 ? Qt::black : Qt::white);
    painter->drawText(circle(), Qt::AlignCenter, text);
    painter->restore();
    if (isSelected()) {
        painter->setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter->setBrush(Qt::NoBrush);
        // Half a pixel inwards keeps the one-pixel frame within the bounds.
        painter->drawRect(boundingRect().adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
