#pragma once

#include <QList>
#include <QPointF>
#include <QUndoCommand>

class QGraphicsItem;

// Items dragged to new places in one go, as one step of the undo history. The items stay owned by
// the scene or by the change that took them out of it.
class ItemsMove : public QUndoCommand {
public:
    struct Move {
        QGraphicsItem *item;
        QPointF from;
        QPointF to;
    };

    explicit ItemsMove(const QList<Move> &moves);

    void redo() override;
    void undo() override;

private:
    QList<Move> m_moves;
};
