#pragma once

#include "capture/tools/capturecontext.h"

#include <QObject>

class QGraphicsItem;
class QMouseEvent;

// One way of handling the mouse on the capture overlay; the capture form passes every view event
// to its current tool. Tools read colour and sizes from the drawing menu when they create an item.
class ToolBase : public QObject {
    Q_OBJECT

public:
    ToolBase(QObject *parent, const CaptureContext &context);

    virtual void mousePress(QMouseEvent *event);
    virtual void mouseRelease(QMouseEvent *event);
    virtual void mouseMove(QMouseEvent *event);
    virtual void activate();
    virtual void deactivate();
    // Deletes the selected items, or else the topmost item the user drew, as one step that undo
    // takes back. The darkened desktop and the highlighted area are never deleted.
    virtual void deleteSelected();
    // Repaints the whole scene.
    virtual void updateScene();

    // While this tool is current: whether the scene's own item handling (select, move, edit) sees
    // the mouse first, and the view's cursor. The form applies both when it switches tools.
    virtual bool sceneHandlesMouse() const;
    virtual Qt::CursorShape cursor() const;

    // Called on every tool of the capture before an item leaves the scene, so that none keeps
    // using it.
    virtual void forgetItem(QGraphicsItem *item);

protected:
    const CaptureContext m_context;
};
