#pragma once

#include <QList>
#include <QPair>
#include <QPointF>
#include <QUndoStack>

#include <functional>

class QGraphicsItem;
class QGraphicsScene;

// The undo history of what the user drew on one capture: items added, deleted and moved with the
// mouse. The darkened desktop, the highlighted area and the selection are not part of it. An item
// taken out of the scene stays alive as long as a step can bring it back.
class DrawingHistory {
public:
    // forgetItem is called for each item before it leaves the scene, so that no tool keeps it.
    explicit DrawingHistory(std::function<void(QGraphicsItem *)> forgetItem);

    // The scene of the capture that the steps to come belong to.
    void setScene(QGraphicsScene *scene);

    // An item that a tool has just put into the scene.
    void added(QGraphicsItem *item);
    // Takes the items out of the scene.
    void remove(const QList<QGraphicsItem *> &items);
    // Notes where the movable items are before the scene may drag some of them...
    void watchMoves();
    // ...and records those that moved since as one step.
    void recordMoves();

    void undo();
    void redo();
    bool canUndo() const { return m_stack.canUndo(); }
    bool canRedo() const { return m_stack.canRedo(); }

    // Forgets every step and deletes the items that only the history still held.
    void clear();

private:
    void push(QUndoCommand *step);

    std::function<void(QGraphicsItem *)> m_forgetItem;
    QGraphicsScene *m_scene = nullptr;
    QUndoStack m_stack;
    QList<QPair<QGraphicsItem *, QPointF>> m_watched;
};
