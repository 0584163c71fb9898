#pragma once

#include <functional>

class DrawingMenu;
class MyQGraphicsView;
class QGraphicsItem;
class QGraphicsScene;
class QPixmap;

// What every tool of one capture works on and reads; none of it is owned here.
struct CaptureContext {
    QGraphicsScene *scene = nullptr;
    MyQGraphicsView *view = nullptr;
    // Colour and sizes for new items.
    DrawingMenu *menu = nullptr;
    // The frozen desktop, undimmed.
    QPixmap *screenshot = nullptr;
    // Tells every tool of the capture that an item leaves the scene, so that none keeps using it.
    std::function<void(QGraphicsItem *)> forgetItem;
};
