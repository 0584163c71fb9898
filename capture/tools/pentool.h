#pragma once

#include "capture/tools/dragtool.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>

class StrokeItem;

// Free-hand strokes: the pen draws a thin line in the menu's width, the highlighter a wide one
// that multiplies its colour into what lies under it, so that dark text stays readable; with
// Shift held the highlighter goes straight from where it started. The points of a stroke are
// joined by curves through their midpoints, so that a quick stroke, whose points lie far apart,
// comes out smooth rather than as a chain of corners.
class PenTool : public DragTool {
    Q_OBJECT

public:
    enum class Stroke { Pen, Highlighter };

    PenTool(QObject *parent, const CaptureContext &context, Stroke stroke);

    // The smooth path through the points.
    static QPainterPath smoothPath(const QList<QPointF> &points);
    // The highlighter's width for a line size of the menu.
    static int highlighterWidth(int lineSize);

protected:
    QGraphicsItem *begin(const QPointF &start) override;
    void stretch(const QPointF &start, const QPointF &end, bool constrained) override;
    void finish() override;

private:
    StrokeItem *stroke() const;

    Stroke m_stroke;
    QList<QPointF> m_points;
    bool m_straight = false;
};
