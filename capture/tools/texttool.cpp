#include "capture/tools/texttool.h"

#include "capture/history/drawinghistory.h"
#include "capture/items/textitem.h"
#include "capture/tools/drawingstyle.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QTransform>

namespace {
// Labels stay above every line and arrow.
constexpr qreal kTextZ = 1000;
} // namespace

TextTool::TextTool(QObject *parent, const CaptureContext &context)
    : ToolBase(parent, context)
{
}

bool TextTool::sceneHandlesMouse() const { return true; }

Qt::CursorShape TextTool::cursor() const { return Qt::IBeamCursor; }

// The scene has seen this press already: a press on an existing label belongs to that label.
void TextTool::mousePress(QMouseEvent *event)
{
    m_context.history->watchMoves();
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF position = event->position().toPoint();
    const QGraphicsItem *hit = m_context.scene->itemAt(position, QTransform());
    if (hit && hit->type() == QGraphicsTextItem::Type)
        return;

    // The press is the new label's: the shape under it, which the scene just selected and which
    // holds the mouse, would otherwise take the selection back on release or follow a drag.
    if (QGraphicsItem *grabber = m_context.scene->mouseGrabberItem())
        grabber->ungrabMouse();
    m_context.scene->clearSelection();

    auto *item = new TextItem(nullptr);
    item->setPos(position);
    item->setFont(QFont(QStringLiteral("Arial"), m_context.menu->textSize(), -1, false));
    item->setTextInteractionFlags(Qt::TextEditorInteraction);
    item->setZValue(kTextZ);
    m_context.scene->addItem(item);
    item->setSelected(true);
    item->setFocus(Qt::OtherFocusReason);
    item->setDefaultTextColor(m_context.menu->color());
    m_context.history->added(item);
}

// Labels dragged with this tool are moved by the scene.
void TextTool::mouseRelease(QMouseEvent *) { m_context.history->recordMoves(); }
