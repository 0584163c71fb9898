#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QPainter>
#include <QPainterPath>

// An outline or free-hand stroke drawn on the capture: a path painted with a pen, in a blend mode
// of its own where it has one (the highlighter multiplies). While it is being drawn it claims the
// whole desktop as its bounds, so that a change repaints only the stretch of stroke that changed
// instead of everything inside its old and new bounds, which on a large screen would not keep up
// with the pointer; finish() gives it its real bounds.
class StrokeItem : public QAbstractGraphicsShapeItem {
public:
    enum { Type = UserType + 1 };

    // Being drawn on a desktop of the size given, in scene coordinates.
    StrokeItem(const QPen &pen, const QRectF &desktop,
               QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver);

    // changed covers what differs between the old path and the new one; without it, both paths
    // are repainted along their length.
    void setPath(const QPainterPath &path, const QRectF &changed = QRectF());
    QPainterPath path() const { return m_path; }

    void finish();
    bool isBeingDrawn() const { return !m_reserved.isNull(); }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    // Rectangles that together cover the path's line, each a short piece of it; what painting
    // the path with a pen of the width given touches lies within them.
    static QList<QRectF> cover(const QPainterPath &path, qreal width);
    QRectF strokeBounds() const;
    void repaint(const QRectF &rect);

    QPainterPath m_path;
    QPainter::CompositionMode m_mode;
    // The bounds claimed while the stroke is being drawn; null once it is finished.
    QRectF m_reserved;
};
