#pragma once

#include <QRectF>

#include <optional>

// The window the user is working in.
namespace ForegroundWindow {

// The outer rectangle (window-manager frame and border included) of the window that is active
// right now, in desktop coordinates (logical, fractional on a screen scaled by a fraction); nothing
// when no window is active or it cannot be read. Call it before showing a window of one's own,
// which would otherwise become the active one.
std::optional<QRectF> rect();

} // namespace ForegroundWindow
