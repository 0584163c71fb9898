#include "capture/pointertool.h"

#include "capture/myqgraphicsview.h"

PointerTool::PointerTool(QObject *parent, MyQGraphicsView *view, QGraphicsScene *scene,
                         DrawingMenu *menu)
    : ToolBase(parent, scene, menu)
    , m_view(view)
{
}

void PointerTool::activate()
{
    m_view->forwardToScene = true;
    m_view->setCursor(Qt::ArrowCursor);
}

void PointerTool::deactivate()
{
    m_view->forwardToScene = false;
    m_view->setCursor(Qt::CrossCursor);
}
