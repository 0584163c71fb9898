#include "capture/selecttool.h"

#include "capture/highlightedarea.h"
#include "capture/selectionsizelabel.h"
#include "core/settings.h"
#include "platform/foregroundwindow.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>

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
    const std::optional<QRect> window = ForegroundWindow::rect();
    if (!window)
        return;
    const QPoint desktopOrigin = QGuiApplication::primaryScreen()->virtualGeometry().topLeft();
    // A maximized or partly off-screen window reaches beyond the desktop: keep the part on it.
    const QRect onScreen = window->translated(-desktopOrigin) & desktop();
    if (onScreen.isEmpty())
        return;
    m_anchor = onScreen.topLeft();
    m_end = onScreen.bottomRight();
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
    if (m_dragging) {
        m_dragging = false;
        return;
    }
    m_anchor = m_end = onDesktop(event->position().toPoint());
    m_dragging = true;
}

void SelectTool::mouseRelease(QMouseEvent *)
{
    if (!Settings::instance()->doubleClickDrawing())
        m_dragging = false;
}

void SelectTool::mouseMove(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_end = onDesktop(event->position().toPoint());
    updateArea();
}

// Not QRect::normalized(): it moves swapped edges by one pixel.
QRect SelectTool::selectionRect() const
{
    return QRect(QPoint(qMin(m_anchor.x(), m_end.x()), qMin(m_anchor.y(), m_end.y())),
                 QPoint(qMax(m_anchor.x(), m_end.x()), qMax(m_anchor.y(), m_end.y())));
}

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
    m_sizeLabel->setSelection(rect, rect.size() * m_context.screenshot->devicePixelRatio());
}
