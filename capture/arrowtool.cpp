/*
 * Supplies LineTool with an Arrow as its new item; it starts with zero length, so nothing of it is
 * drawn yet.
 */
#include "capture/arrowtool.h"

#include "capture/arrow.h"

#include <QGraphicsScene>

ArrowTool::ArrowTool(QObject *parent, QGraphicsScene *scene, DrawingMenu *menu)
    : LineTool(parent, scene, menu)
{
}

QGraphicsLineItem *ArrowTool::createItem(int x, int y)
{
    auto *arrow = new Arrow(nullptr);
    arrow->setLine(x, y, x, y);
    m_scene->addItem(arrow);
    return arrow;
}
