#pragma once

class DrawingHistory;
class DrawingStyle;
class HighlightedArea;
class MyQGraphicsView;
class QGraphicsScene;
class QPixmap;

// What every tool of one capture works on and reads; none of it is owned here.
struct CaptureContext {
    QGraphicsScene *scene = nullptr;
    MyQGraphicsView *view = nullptr;
    // Colour and sizes for new items: the drawing menu's.
    const DrawingStyle *menu = nullptr;
    // The frozen desktop, undimmed.
    QPixmap *screenshot = nullptr;
    // Where items the user draws, deletes or moves are recorded for undo.
    DrawingHistory *history = nullptr;
    // The selection's undimmed area, once the selection tool is made; what lies outside it is
    // dimmed, pixelated blocks included.
    const HighlightedArea *selection = nullptr;
};
