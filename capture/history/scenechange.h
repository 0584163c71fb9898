#pragma once

#include <QList>
#include <QUndoCommand>

#include <functional>

class QGraphicsItem;
class QGraphicsScene;

// Items drawn by the user put into the scene or taken out of it, as one step of the undo history.
// Items out of the scene are owned by the change that took them out last; they come back at the
// place in the stack they left.
class SceneChange : public QUndoCommand {
public:
    enum Kind { Add, Remove };

    // forgetItem is called for each item before it leaves the scene.
    SceneChange(Kind kind, QGraphicsScene *scene, const QList<QGraphicsItem *> &items,
                const std::function<void(QGraphicsItem *)> &forgetItem);
    ~SceneChange() override;

    void redo() override;
    void undo() override;

private:
    struct Entry {
        QGraphicsItem *item;
        // The item that lay directly above it, of the same level, when it was taken out.
        QGraphicsItem *above;
    };

    void putIn();
    void takeOut();
    QGraphicsItem *nextAbove(QGraphicsItem *item, const QList<QGraphicsItem *> &stack) const;
    bool isTaken(const QGraphicsItem *item) const;

    Kind m_kind;
    QGraphicsScene *m_scene;
    // Bottom first, so that putting them back in this order restores the stack.
    QList<Entry> m_entries;
    std::function<void(QGraphicsItem *)> m_forgetItem;
    bool m_holding = false;
};
