#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

// What the selection snaps to while the pointer hovers over the frozen desktop: the windows of the
// moment of the grab, each clipped to the screens, and the bare screens beneath them. The hit test
// runs in memory.
class SnapTargets {
public:
    SnapTargets() = default;
    // windows topmost first; all rectangles in scene coordinates.
    SnapTargets(const QList<QRect> &windows, const QList<QRect> &screens);

    // True when no window is known: nothing to snap to.
    bool isEmpty() const { return m_windows.isEmpty(); }

    // The part on the screens of the topmost window under point; over no window, the screen under
    // it; nothing off every screen or when no window is known.
    std::optional<QRect> at(const QPoint &point) const;

private:
    QList<QRect> m_windows;
    QList<QRect> m_screens;
};
