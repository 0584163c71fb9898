#pragma once

#include <QList>
#include <QPoint>
#include <QRectF>

#include <optional>

// What the selection snaps to while the pointer hovers over the frozen desktop: the windows of the
// moment of the grab, each clipped to the screens, and the bare screens beneath them. The hit test
// runs in memory.
class SnapTargets {
public:
    SnapTargets() = default;
    // windows topmost first; all rectangles in scene coordinates, fractional on a screen scaled
    // by a fraction.
    SnapTargets(const QList<QRectF> &windows, const QList<QRectF> &screens);

    // True when no window is known: nothing to snap to.
    bool isEmpty() const { return m_windows.isEmpty(); }

    // The part on the screens of the topmost window under point; over no window, the screen under
    // it; nothing off every screen or when no window is known.
    std::optional<QRectF> at(const QPoint &point) const;

private:
    QList<QRectF> m_windows;
    QList<QRectF> m_screens;
};
