#pragma once

#include <QRectF>

#include <optional>

// The active window as the window manager publishes it (_NET_ACTIVE_WINDOW), else the input focus.
namespace X11ForegroundWindow {

// The window's frame, in Qt's logical coordinates.
std::optional<QRectF> rect();

} // namespace X11ForegroundWindow
