#include "capture/history/drawinghistory.h"

#include "capture/history/itemsmove.h"
#include "capture/history/scenechange.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <utility>

DrawingHistory::DrawingHistory(std::function<void(QGraphicsItem *)> forgetItem)
    : m_forgetItem(std::move(forgetItem))
{
}

void DrawingHistory::setScene(QGraphicsScene *scene) { m_scene = scene; }

void DrawingHistory::added(QGraphicsItem *item)
{
    push(new SceneChange(SceneChange::Add, m_scene, {item}, m_forgetItem));
}

void DrawingHistory::remove(const QList<QGraphicsItem *> &items)
{
    if (!items.isEmpty())
        push(new SceneChange(SceneChange::Remove, m_scene, items, m_forgetItem));
}

void DrawingHistory::watchMoves()
{
    m_watched.clear();
    const QList<QGraphicsItem *> items = m_scene->items();
    for (QGraphicsItem *item : items) {
        if (item->flags() & QGraphicsItem::ItemIsMovable)
            m_watched.append({item, item->pos()});
    }
}

// Any step in between ends the watch (push(), undo(), redo()): it may have taken watched items out
// of the scene and deleted them.
void DrawingHistory::recordMoves()
{
    QList<ItemsMove::Move> moves;
    for (const auto &[item, from] : std::as_const(m_watched)) {
        if (item->pos() != from)
            moves.append({item, from, item->pos()});
    }
    m_watched.clear();
    if (!moves.isEmpty())
        push(new ItemsMove(moves));
}

void DrawingHistory::undo()
{
    m_watched.clear();
    m_stack.undo();
}

void DrawingHistory::redo()
{
    m_watched.clear();
    m_stack.redo();
}

void DrawingHistory::clear()
{
    m_watched.clear();
    m_stack.clear();
    m_scene = nullptr;
}

// The push runs the step and drops every step that could have been redone.
void DrawingHistory::push(QUndoCommand *step)
{
    m_watched.clear();
    m_stack.push(step);
}
