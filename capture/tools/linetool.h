#pragma once

#include "capture/tools/dragtool.h"

class QGraphicsLineItem;

// Draws straight lines in the menu's colour and width: press to start, drag (or, with
// "DoubleClickDrawing", move and press again) to stretch, release to finish.
class LineTool : public DragTool {
    Q_OBJECT

public:
    LineTool(QObject *parent, const CaptureContext &context);

    // A zero-length item at (x, y), already in the scene.
    virtual QGraphicsLineItem *createItem(int x, int y);

protected:
    QGraphicsItem *begin(const QPointF &start) override;
    void stretch(const QPointF &start, const QPointF &end, bool constrained) override;
};
