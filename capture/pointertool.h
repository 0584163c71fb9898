#pragma once

#include "capture/toolbase.h"

// Selects and moves drawn items: while it is current, the scene handles the mouse itself.
class PointerTool : public ToolBase {
    Q_OBJECT

public:
    PointerTool(QObject *parent, const CaptureContext &context);

    bool sceneHandlesMouse() const override;
    Qt::CursorShape cursor() const override;
};
