#include "capture/tools/snaptargets.h"

namespace {

// The smallest rectangle around the parts of window that lie on a screen. Screens of other sizes
// leave gaps in the desktop that a window can span; those are in it too.
QRect onScreens(const QRect &window, const QList<QRect> &screens)
{
    QRect clipped;
    for (const QRect &screen : screens)
        clipped |= window & screen;
    return clipped;
}

} // namespace

SnapTargets::SnapTargets(const QList<QRect> &windows, const QList<QRect> &screens)
    : m_screens(screens)
{
    for (const QRect &window : windows) {
        const QRect clipped = onScreens(window, screens);
        if (!clipped.isEmpty())
            m_windows.append(clipped);
    }
}

// The pointer is always on a screen, so a point in the clipped rectangle is in the window.
std::optional<QRect> SnapTargets::at(const QPoint &point) const
{
    if (m_windows.isEmpty())
        return std::nullopt;
    for (const QRect &window : m_windows) {
        if (window.contains(point))
            return window;
    }
    for (const QRect &screen : m_screens) {
        if (screen.contains(point))
            return screen;
    }
    return std::nullopt;
}
