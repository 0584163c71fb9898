/*
 * Handles no mouse event itself: it tells its caller to leave them to the scene.
 */
#include "capture/pointertool.h"

PointerTool::PointerTool(QObject *parent, const CaptureContext &context)
    : ToolBase(parent, context)
{
}

bool PointerTool::sceneHandlesMouse() const { return true; }

Qt::CursorShape PointerTool::cursor() const { return Qt::ArrowCursor; }
