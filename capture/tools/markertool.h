#pragma once

#include "capture/tools/toolbase.h"

// A click places the next numbered step (StepMarker) centred on the pointer. Numbers go on from
// the highest on the capture, so a marker deleted or taken back leaves the others as they are,
// and every capture starts at 1.
class MarkerTool : public ToolBase {
    Q_OBJECT

public:
    MarkerTool(QObject *parent, const CaptureContext &context);

    void mousePress(QMouseEvent *event) override;

    // The number the next marker gets.
    int nextNumber() const;
    // The circle's diameter for a line size of the menu.
    static int diameter(int lineSize);
};
