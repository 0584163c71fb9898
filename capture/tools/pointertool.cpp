/*
 * Leaves the dragging to the scene and brackets it for the history: watchMoves() on the press,
 * recordMoves() on the release, whichever button it was.
 */
#include "capture/tools/pointertool.h"

#include "capture/history/drawinghistory.h"

PointerTool::PointerTool(QObject *parent, const CaptureContext &context)
    : ToolBase(parent, context)
{
}

void PointerTool::mousePress(QMouseEvent *) { m_context.history->watchMoves(); }

void PointerTool::mouseRelease(QMouseEvent *) { m_context.history->recordMoves(); }

bool PointerTool::sceneHandlesMouse() const { return true; }

Qt::CursorShape PointerTool::cursor() const { return Qt::ArrowCursor; }
