#pragma once

#include "capture/toolbase.h"

class MyQGraphicsView;

// Selects and moves drawn items: while it is current, the scene handles the mouse itself.
class PointerTool : public ToolBase {
    Q_OBJECT

public:
    PointerTool(QObject *parent, MyQGraphicsView *view, QGraphicsScene *scene, DrawingMenu *menu);

    void activate() override;
    void deactivate() override;

private:
    MyQGraphicsView *m_view;
};
