#pragma once

#include <QObject>

class DrawingMenu;
class QGraphicsItem;
class QGraphicsScene;
class QMouseEvent;

// One way of handling the mouse on the capture overlay; the capture form passes every view event
// to its current tool. Tools read colour and sizes from the drawing menu when they create an item.
class ToolBase : public QObject {
    Q_OBJECT

public:
    ToolBase(QObject *parent, QGraphicsScene *scene, DrawingMenu *menu);

    virtual void mousePress(QMouseEvent *event);
    virtual void mouseRelease(QMouseEvent *event);
    virtual void mouseMove(QMouseEvent *event);
    virtual void activate();
    virtual void deactivate();
    // Deletes the selected items, or else the topmost item the user drew. The darkened desktop and
    // the highlighted area are never deleted.
    virtual void deleteSelected();
    // Repaints the whole scene.
    virtual void updateScene();

protected:
    // Called on every tool of the capture before an item is deleted, so that none keeps using it.
    virtual void forgetItem(QGraphicsItem *item);

    QGraphicsScene *m_scene;
    DrawingMenu *m_menu;

private:
    void deleteItem(QGraphicsItem *item);
};
