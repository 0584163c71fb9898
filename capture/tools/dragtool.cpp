#include "capture/tools/dragtool.h"

#include "capture/history/drawinghistory.h"
#include "core/settings.h"

#include <QGraphicsItem>
#include <QMouseEvent>

DragTool::DragTool(QObject *parent, const CaptureContext &context)
    : ToolBase(parent, context)
{
}

void DragTool::mousePress(QMouseEvent *event)
{
    if (m_item) {
        end(); // a press ends an item that the release left open
        return;
    }
    m_start = event->position().toPoint();
    m_item = begin(m_start);
    m_item->setFlag(QGraphicsItem::ItemIsMovable, true);
    m_item->setFlag(QGraphicsItem::ItemIsSelectable, true);
    // Undone while it is still being drawn, the item leaves this tool through forgetItem().
    m_context.history->added(m_item);
}

void DragTool::mouseRelease(QMouseEvent *)
{
    if (m_item && !Settings::instance()->doubleClickDrawing())
        end();
}

void DragTool::mouseMove(QMouseEvent *event)
{
    if (m_item)
        stretch(m_start, event->position().toPoint(), event->modifiers() & Qt::ShiftModifier);
}

void DragTool::forgetItem(QGraphicsItem *item)
{
    if (item == m_item)
        end();
}

void DragTool::end()
{
    finish();
    m_item = nullptr;
}
