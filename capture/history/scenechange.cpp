/*
 * Puts items into a scene or takes them out, undo() mirroring redo() for either kind. putIn() and
 * takeOut() also switch m_holding, which decides who deletes the items: this object while they are
 * out, the scene otherwise. takeOut() sorts the entries and notes each one's upper neighbour, and
 * putIn() relies on both.
 */
#include "capture/history/scenechange.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

#include <algorithm>

SceneChange::SceneChange(Kind kind, QGraphicsScene *scene, const QList<QGraphicsItem *> &items,
                         const std::function<void(QGraphicsItem *)> &forgetItem)
    : m_kind(kind)
    , m_scene(scene)
    , m_forgetItem(forgetItem)
{
    for (QGraphicsItem *item : items)
        m_entries.append({item, nullptr});
}

SceneChange::~SceneChange()
{
    if (!m_holding)
        return;
    for (const Entry &entry : std::as_const(m_entries))
        delete entry.item;
}

void SceneChange::redo()
{
    if (m_kind == Add)
        putIn();
    else
        takeOut();
}

void SceneChange::undo()
{
    if (m_kind == Add)
        takeOut();
    else
        putIn();
}

// An added item is already in the scene when the change is first recorded.
void SceneChange::putIn()
{
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.item->scene())
            continue;
        m_scene->addItem(entry.item);
        // From the stack A B C D, B and C both leave with D noted above them. B returns below D,
        // then C below D, which gives A B C D again. Without a neighbour the item stays on top,
        // where addItem() put it.
        if (entry.above && entry.above->scene() == m_scene)
            entry.item->stackBefore(entry.above);
    }
    m_holding = false;
}

// Where each item lay is noted first: the scene forgets it with the item.
void SceneChange::takeOut()
{
    const QList<QGraphicsItem *> stack = m_scene->items(Qt::AscendingOrder);
    std::sort(m_entries.begin(), m_entries.end(), [&stack](const Entry &a, const Entry &b) {
        return stack.indexOf(a.item) < stack.indexOf(b.item);
    });
    for (Entry &entry : m_entries)
        entry.above = nextAbove(entry.item, stack);
    for (const Entry &entry : std::as_const(m_entries)) {
        if (m_forgetItem)
            m_forgetItem(entry.item);
        // Otherwise the item would still be selected when it is put back.
        entry.item->setSelected(false);
        m_scene->removeItem(entry.item);
    }
    m_holding = true;
}

// Only items of the same parent and height are stacked by their order.
QGraphicsItem *SceneChange::nextAbove(QGraphicsItem *item,
                                      const QList<QGraphicsItem *> &stack) const
{
    // An item not in the stack has index -1, so i starts at 0 and the loop does not run.
    for (qsizetype i = stack.indexOf(item) + 1; i > 0 && i < stack.size(); ++i) {
        QGraphicsItem *other = stack.at(i);
        if (other->parentItem() == item->parentItem() && other->zValue() == item->zValue() &&
            !isTaken(other))
            return other;
    }
    return nullptr;
}

bool SceneChange::isTaken(const QGraphicsItem *item) const
{
    // An item leaving in the same change is no use as a neighbour: it may be out of the scene
    // itself when the place is needed.
    return std::any_of(m_entries.cbegin(), m_entries.cend(),
                       [item](const Entry &entry) { return entry.item == item; });
}
