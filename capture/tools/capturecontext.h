#pragma once

class DrawingHistory;
class DrawingMenu;
class MyQGraphicsView;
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
    // Where items the user draws, deletes or moves are recorded for undo.
    DrawingHistory *history = nullptr;
};
