/*
 * Places a complete item on each left press, with no drag to follow: it numbers and sizes the
 * marker, adds it to the scene and records it in the history.
 */
#include "capture/tools/markertool.h"

#include "capture/history/drawinghistory.h"
#include "capture/items/stepmarker.h"
#include "capture/tools/drawingstyle.h"

#include <QGraphicsScene>
#include <QMouseEvent>

MarkerTool::MarkerTool(QObject *parent, const CaptureContext &context)
    : ToolBase(parent, context)
{
}

// Line size 1 gives 22, line size 5 gives 46.
int MarkerTool::diameter(int lineSize) { return 16 + 6 * lineSize; }

int MarkerTool::nextNumber() const
{
    // Read from the scene on each call instead of kept in a counter: markers 1, 2 and 4 give 5,
    // and a scene without markers gives 1.
    int highest = 0;
    const QList<QGraphicsItem *> items = m_context.scene->items();
    for (const QGraphicsItem *item : items) {
        if (item->type() == StepMarker::Type)
            highest = qMax(highest, static_cast<const StepMarker *>(item)->number());
    }
    return highest + 1;
}

void MarkerTool::mousePress(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    auto *marker =
        new StepMarker(nextNumber(), m_context.menu->color(), diameter(m_context.menu->lineSize()));
    marker->setPos(event->position().toPoint());
    marker->setFlag(QGraphicsItem::ItemIsMovable, true);
    marker->setFlag(QGraphicsItem::ItemIsSelectable, true);
    m_context.scene->addItem(marker);
    m_context.history->added(marker);
}
