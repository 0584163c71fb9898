#pragma once

#include "capture/tools/toolbase.h"

#include <QPointF>

// A tool that draws one item per drag: a press starts the item, moves stretch it and the release
// ends it (or, with "DoubleClickDrawing", the next press). Subclasses make the item and say how it
// follows the pointer.
class DragTool : public ToolBase {
    Q_OBJECT

public:
    void mousePress(QMouseEvent *event) override;
    void mouseRelease(QMouseEvent *event) override;
    void mouseMove(QMouseEvent *event) override;
    void forgetItem(QGraphicsItem *item) override;

protected:
    DragTool(QObject *parent, const CaptureContext &context);

    // The new item at start, already in the scene and styled from the menu.
    virtual QGraphicsItem *begin(const QPointF &start) = 0;
    // The pointer is at end; constrained while Shift is held.
    virtual void stretch(const QPointF &start, const QPointF &end, bool constrained) = 0;
    // No further point comes for the item being drawn.
    virtual void finish() {}

    // The item being drawn, null between items.
    QGraphicsItem *item() const { return m_item; }

private:
    void end();

    QPointF m_start;
    QGraphicsItem *m_item = nullptr; // the item in progress, owned by the scene
};
