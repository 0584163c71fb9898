#pragma once

#include <QRect>

#include <optional>

// The active window as the window manager publishes it (_NET_ACTIVE_WINDOW), else the input focus.
namespace X11ForegroundWindow {

std::optional<QRect> rect();

} // namespace X11ForegroundWindow
