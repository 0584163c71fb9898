/*
 * Swaps only the item that LineTool draws: a zero-length Arrow at the press point, which the
 * inherited code then gives its pen and stretches.
 */
#include "capture/tools/arrowtool.h"

#include "capture/items/arrow.h"

#include <QGraphicsScene>

ArrowTool::ArrowTool(QObject *parent, const CaptureContext &context)
    : LineTool(parent, context)
{
}

QGraphicsLineItem *ArrowTool::createItem(int x, int y)
{
    auto *arrow = new Arrow(nullptr);
    arrow->setLine(x, y, x, y);
    m_context.scene->addItem(arrow);
    return arrow;
}
