/*
 * Gives tools their defaults: mouse events, switching and forgotten items do nothing, the scene
 * does not handle the mouse and the cursor is a cross. Deleting goes through the history of the
 * context, which each tool holds as its own copy.
 */
#include "capture/tools/toolbase.h"

#include "capture/history/drawinghistory.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

ToolBase::ToolBase(QObject *parent, const CaptureContext &context)
    : QObject(parent)
    , m_context(context)
{
}

void ToolBase::mousePress(QMouseEvent *) {}
void ToolBase::mouseRelease(QMouseEvent *) {}
void ToolBase::mouseMove(QMouseEvent *) {}
void ToolBase::activate() {}
void ToolBase::deactivate() {}
void ToolBase::forgetItem(QGraphicsItem *) {}
bool ToolBase::sceneHandlesMouse() const { return false; }
Qt::CursorShape ToolBase::cursor() const { return Qt::CrossCursor; }

void ToolBase::deleteSelected()
{
    const QList<QGraphicsItem *> selected = m_context.scene->selectedItems();
    if (!selected.isEmpty()) {
        m_context.history->remove(selected);
        return;
    }
    // Everything the user draws is selectable; the background and the highlighted area are not.
    const QList<QGraphicsItem *> items = m_context.scene->items(Qt::DescendingOrder);
    // Topmost comes first, so the loop ends at the first selectable item; without one nothing is
    // deleted.
    for (QGraphicsItem *item : items) {
        if (item->flags() & QGraphicsItem::ItemIsSelectable) {
            m_context.history->remove({item});
            return;
        }
    }
}

// A null rectangle stands for the whole scene.
void ToolBase::updateScene() { m_context.scene->update(QRectF()); }
