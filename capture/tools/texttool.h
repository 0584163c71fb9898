#pragma once

#include "capture/tools/toolbase.h"

// Places a new text label where the left button is pressed, ready for typing. While it is current
// the scene handles the mouse too, so existing labels can be clicked, moved and edited.
class TextTool : public ToolBase {
    Q_OBJECT

public:
    TextTool(QObject *parent, const CaptureContext &context);

    void mousePress(QMouseEvent *event) override;
    void mouseRelease(QMouseEvent *event) override;
    bool sceneHandlesMouse() const override;
    Qt::CursorShape cursor() const override;
};
