#pragma once

#include "capture/tools/dragtool.h"

// Drags a rectangle whose desktop pixels become coarse blocks (PixelatedArea). The menu's line
// size sets the smallest block.
class PixelateTool : public DragTool {
    Q_OBJECT

public:
    // Outside the context's selection the blocks are dimmed.
    PixelateTool(QObject *parent, const CaptureContext &context);

    // The smallest block's side for a line size of the menu.
    static int baseBlock(int lineSize);

protected:
    QGraphicsItem *begin(const QPointF &start) override;
    void stretch(const QPointF &start, const QPointF &end, bool constrained) override;
};
