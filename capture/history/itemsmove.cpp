/*
 * Both directions set absolute positions, so the redo() that runs when the step is pushed leaves
 * freshly dragged items where they are.
 */
#include "capture/history/itemsmove.h"

#include <QGraphicsItem>

ItemsMove::ItemsMove(const QList<Move> &moves)
    : m_moves(moves)
{
}

void ItemsMove::redo()
{
    for (const Move &move : std::as_const(m_moves))
        move.item->setPos(move.to);
}

void ItemsMove::undo()
{
    for (const Move &move : std::as_const(m_moves))
        move.item->setPos(move.from);
}
