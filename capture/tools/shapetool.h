#pragma once

#include "capture/tools/dragtool.h"

#include <QPainterPath>
#include <QRectF>

// Draws rectangle or ellipse outlines in the menu's colour and line width, dragged from one corner
// of their box to the other; with Shift held the box stays square.
class ShapeTool : public DragTool {
    Q_OBJECT

public:
    enum class Outline { Rectangle, Ellipse };

    ShapeTool(QObject *parent, const CaptureContext &context, Outline outline);

    // The box from start towards end, square when constrained (its longer side wins).
    static QRectF box(const QPointF &start, const QPointF &end, bool constrained);

protected:
    QGraphicsItem *begin(const QPointF &start) override;
    void stretch(const QPointF &start, const QPointF &end, bool constrained) override;
    void finish() override;

private:
    QPainterPath outline(const QRectF &box, qreal width) const;

    Outline m_outline;
};
