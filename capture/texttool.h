#pragma once

#include "capture/toolbase.h"

class MyQGraphicsView;

// Places a new text label where the left button is pressed, ready for typing. While it is current
// the scene handles the mouse too, so existing labels can be clicked, moved and edited.
class TextTool : public ToolBase {
    Q_OBJECT

public:
    TextTool(QObject *parent, MyQGraphicsView *view, QGraphicsScene *scene, DrawingMenu *menu);

    void mousePress(QMouseEvent *event) override;
    void activate() override;
    void deactivate() override;

private:
    MyQGraphicsView *m_view;
};
