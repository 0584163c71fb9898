/*
 * Gives tools empty default handlers and a shared way to delete drawn items. Both paths of
 * deleteSelected() end in deleteItem(), which tells the tools before the item goes.
 */
#include "capture/toolbase.h"

#include <QGraphicsItem>
#include <QGraphicsScene>

ToolBase::ToolBase(QObject *parent, QGraphicsScene *scene, DrawingMenu *menu)
    : QObject(parent)
    , m_scene(scene)
    , m_menu(menu)
{
}

void ToolBase::mousePress(QMouseEvent *) {}
void ToolBase::mouseRelease(QMouseEvent *) {}
void ToolBase::mouseMove(QMouseEvent *) {}
void ToolBase::activate() {}
void ToolBase::deactivate() {}
void ToolBase::forgetItem(QGraphicsItem *) {}

void ToolBase::deleteSelected()
{
    const QList<QGraphicsItem *> selected = m_scene->selectedItems();
    if (!selected.isEmpty()) {
        for (QGraphicsItem *item : selected)
            deleteItem(item);
        return;
    }
    // Everything the user draws is selectable; the background and the highlighted area are not.
    const QList<QGraphicsItem *> items = m_scene->items(Qt::DescendingOrder);
    for (QGraphicsItem *item : items) {
        if (item->flags() & QGraphicsItem::ItemIsSelectable) {
            deleteItem(item);
            return;
        }
    }
}

void ToolBase::deleteItem(QGraphicsItem *item)
{
    // The tools of a capture are siblings under one parent; a tool without a parent tells only
    // itself. They must all let go of the item before the delete below, or one could keep a
    // dangling pointer.
    const QList<ToolBase *> tools =
        parent() ? parent()->findChildren<ToolBase *>(Qt::FindDirectChildrenOnly)
                 : QList<ToolBase *>{this};
    for (ToolBase *tool : tools)
        tool->forgetItem(item);
    // Removing the item hands its ownership back from the scene.
    m_scene->removeItem(item);
    delete item;
}

// A null rectangle stands for the whole scene.
void ToolBase::updateScene() { m_scene->update(QRectF()); }
