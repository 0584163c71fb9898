#include "capture/tools/snaptargets.h"

namespace {

// The smallest rectangle around the parts of window that lie on a screen. Screens of other sizes
// leave gaps in the desktop that a window can span; those are in it too.
QRectF onScreens(const QRectF &window, const QList<QRectF> &screens)
{
    QRectF clipped;
    for (const QRectF &screen : screens)
        clipped |= window & screen;
    return clipped;
}

// As a pixel is: its right and bottom edges belong to the next one.
bool covers(const QRectF &rect, const QPoint &point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
           point.y() < rect.bottom();
}

} // namespace

SnapTargets::SnapTargets(const QList<QRectF> &windows, const QList<QRectF> &screens)
    : m_screens(screens)
{
    for (const QRectF &window : windows) {
        const QRectF clipped = onScreens(window, screens);
        if (!clipped.isEmpty())
            m_windows.append(clipped);
    }
}

// The pointer is always on a screen, so a point in the clipped rectangle is in the window.
std::optional<QRectF> SnapTargets::at(const QPoint &point) const
{
    if (m_windows.isEmpty())
        return std::nullopt;
    for (const QRectF &window : m_windows) {
        if (covers(window, point))
            return window;
    }
    for (const QRectF &screen : m_screens) {
        if (covers(screen, point))
            return screen;
    }
    return std::nullopt;
}
