#pragma once

#include "capture/tools/toolbase.h"

// Selects and moves drawn items: while it is current, the scene handles the mouse itself. What the
// scene moved between a press and its release is one step of the undo history.
class PointerTool : public ToolBase {
    Q_OBJECT

public:
    PointerTool(QObject *parent, const CaptureContext &context);

    void mousePress(QMouseEvent *event) override;
    void mouseRelease(QMouseEvent *event) override;

    bool sceneHandlesMouse() const override;
    Qt::CursorShape cursor() const override;
};
