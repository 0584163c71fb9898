#pragma once

#include "capture/toolbase.h"

class QGraphicsLineItem;

// Draws straight lines in the menu's colour and width: press to start, drag (or, with
// "DoubleClickDrawing", move and press again) to stretch, release to finish.
class LineTool : public ToolBase {
    Q_OBJECT

public:
    LineTool(QObject *parent, const CaptureContext &context);

    void mousePress(QMouseEvent *event) override;
    void mouseRelease(QMouseEvent *event) override;
    void mouseMove(QMouseEvent *event) override;

    // A zero-length item at (x, y), already in the scene.
    virtual QGraphicsLineItem *createItem(int x, int y);
    void forgetItem(QGraphicsItem *item) override;

private:
    int m_startX = 0;
    int m_startY = 0;
    QGraphicsLineItem *m_item = nullptr; // the line in progress, owned by the scene
};
