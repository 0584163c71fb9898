#include "capture/tools/selecttool.h"

#include "capture/overlay/highlightedarea.h"
#include "capture/overlay/selectionsizelabel.h"
#include "core/settings.h"
#include "platform/foregroundwindow.h"
#include "platform/screenscale.h"
#include "platform/windowparts.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>

#include <utility>

SelectTool::SelectTool(QObject *parent, const CaptureContext &context)
    : ToolBase(parent, context)
    , m_area(new HighlightedArea(*context.screenshot, nullptr))
    , m_sizeLabel(new SelectionSizeLabel(desktop()))
{
    m_context.scene->addItem(m_area);
    m_sizeLabel->hide();
    m_context.scene->addItem(m_sizeLabel);
    takeForegroundWindow();
    updateArea();
}

void SelectTool::takeForegroundWindow()
{
    const std::optional<QRectF> window = ForegroundWindow::rect();
    if (!window)
        return;
    // A maximized or partly off-screen window reaches beyond the desktop: keep the part on it.
    const QRectF onScreen = window->translated(-desktopOrigin()) & QRectF(desktop());
    if (onScreen.isEmpty())
        return;
    setSelection(onScreen);
}

QPoint SelectTool::desktopOrigin() const
{
    return QGuiApplication::primaryScreen()->virtualGeometry().topLeft();
}

void SelectTool::snapTo(const SnapTargets &targets, const std::optional<QPoint> &pointerAt,
                        WindowParts *parts)
{
    m_targets = targets;
    m_snapping = !targets.isEmpty();
    m_stillAt = pointerAt;
    m_pointerKnown = pointerAt.has_value();
    m_pressedAt.reset();
    m_inParts = false;
    if (m_parts)
        disconnect(m_parts, nullptr, this, nullptr);
    m_parts = parts;
    if (m_parts)
        connect(m_parts, &WindowParts::answered, this,
                [this](const QPoint &, const QRectF &window, const QRectF &part) {
                    takePart(window, part);
                });
}

// The corners are the nearest whole view pixels; the rectangle itself is kept.
void SelectTool::setSelection(const QRectF &rect)
{
    const QRect rounded(QPoint(qRound(rect.left()), qRound(rect.top())),
                        QPoint(qRound(rect.right()) - 1, qRound(rect.bottom()) - 1));
    m_anchor = rounded.topLeft();
    m_end = rounded.bottomRight();
    m_exact = rect;
    updateArea();
}

// A move to where the pointer was at the start (the overlay appearing under it) moves nothing;
// the first move anywhere else counts. Where the pointer is known only once it moves over the
// overlay (Wayland tells a window where the pointer is when it enters), the first move tells that
// and moves nothing; hovering starts with the next.
void SelectTool::hover(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (!std::exchange(m_pointerKnown, true)) {
        m_stillAt = global;
        return;
    }
    if (m_stillAt) {
        if (global == *m_stillAt)
            return;
        m_stillAt.reset();
    }
    m_pointer = event->position().toPoint();
    const std::optional<QRectF> window = m_targets.at(m_pointer);
    m_inParts = m_parts && window && event->modifiers().testFlag(Qt::ControlModifier);
    if (m_inParts)
        hoverParts(m_pointer, *window);
    else if (window && *window != selectionArea())
        setSelection(*window);
}

// Until the answer comes, a part that is still under the pointer stays, and otherwise the window
// shows. Nothing here waits for it: the frame is painted with what is known.
void SelectTool::hoverParts(const QPoint &position, const QRectF &window)
{
    const QRectF shown = selectionArea();
    if (!shown.contains(position) || !window.contains(shown))
        setSelection(window);
    m_parts->ask(position + desktopOrigin(), window.translated(desktopOrigin()));
}

// An answer counts while Ctrl is held and the pointer is still on that part of that window.
void SelectTool::takePart(const QRectF &window, const QRectF &part)
{
    const QRectF inScene = part.translated(-desktopOrigin());
    if (!m_snapping || !m_inParts || !inScene.contains(m_pointer) ||
        m_targets.at(m_pointer) != window.translated(-desktopOrigin()))
        return;
    if (inScene != selectionArea())
        setSelection(inScene);
}

void SelectTool::leaveParts()
{
    if (!m_snapping || !std::exchange(m_inParts, false))
        return;
    if (const std::optional<QRectF> window = m_targets.at(m_pointer))
        setSelection(*window);
}

// Drawing with another tool ends the hovering: the selection no longer moves under the drawing.
void SelectTool::deactivate()
{
    m_snapping = false;
    m_pressedAt.reset();
    ToolBase::deactivate();
}

// In view coordinates, which on a scaled screen are fewer than the screenshot's pixels.
QRect SelectTool::desktop() const
{
    return QRect(QPoint(0, 0), m_context.screenshot->deviceIndependentSize().toSize());
}

QPoint SelectTool::onDesktop(const QPoint &position) const
{
    const QRect desktop = this->desktop();
    return QPoint(qBound(desktop.left(), position.x(), desktop.right()),
                  qBound(desktop.top(), position.y(), desktop.bottom()));
}

void SelectTool::mousePress(QMouseEvent *event)
{
    // Pressed and released in one place, the button keeps the hovered window. In the
    // press-release-move-press way of drawing a press starts the selection itself.
    if (m_snapping) {
        m_snapping = false;
        if (!Settings::instance()->doubleClickDrawing()) {
            m_pressedAt = onDesktop(event->position().toPoint());
            return;
        }
    }
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    m_anchor = m_end = onDesktop(event->position().toPoint());
    m_exact.reset();
    m_dragging = true;
}

void SelectTool::mouseRelease(QMouseEvent *)
{
    m_pressedAt.reset();
    if (!Settings::instance()->doubleClickDrawing())
        m_dragging = false;
}

void SelectTool::mouseMove(QMouseEvent *event)
{
    if (m_snapping) {
        hover(event);
        return;
    }
    if (m_pressedAt) {
        // A hand that shakes while clicking does not start a new selection.
        const QPoint position = onDesktop(event->position().toPoint());
        if ((position - *m_pressedAt).manhattanLength() <
            QGuiApplication::styleHints()->startDragDistance())
            return;
        m_anchor = *std::exchange(m_pressedAt, std::nullopt);
        m_exact.reset();
        m_dragging = true;
    }
    if (!m_dragging)
        return;
    m_end = onDesktop(event->position().toPoint());
    m_exact.reset();
    updateArea();
}

// Not QRect::normalized(): it moves swapped edges by one pixel.
QRect SelectTool::selectionRect() const
{
    return QRect(QPoint(qMin(m_anchor.x(), m_end.x()), qMin(m_anchor.y(), m_end.y())),
                 QPoint(qMax(m_anchor.x(), m_end.x()), qMax(m_anchor.y(), m_end.y())));
}

QRectF SelectTool::selectionArea() const { return m_exact ? *m_exact : QRectF(selectionRect()); }

bool SelectTool::hasSelection() const
{
    return m_anchor.x() != m_end.x() && m_anchor.y() != m_end.y();
}

// A selection that shrank to one row or column leaves the last real rectangle and its size on
// show. The area repaints just what changed, which keeps dragging fluid on very large desktops.
void SelectTool::updateArea()
{
    if (!hasSelection())
        return;
    const QRect rect = selectionRect();
    m_area->setArea(rect.x(), rect.y(), rect.width() - 1, rect.height() - 1);
    // The image keeps the screen's device pixels.
    const qreal ratio = m_context.screenshot->devicePixelRatio();
    m_sizeLabel->setSelection(rect, ScreenScale::pixelsOf(selectionArea(), ratio).size());
}
