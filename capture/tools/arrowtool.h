#pragma once

#include "capture/tools/linetool.h"

// The line tool drawing arrows: the head sits at the point where the drag ends.
class ArrowTool : public LineTool {
    Q_OBJECT

public:
    ArrowTool(QObject *parent, const CaptureContext &context);

    QGraphicsLineItem *createItem(int x, int y) override;
};
