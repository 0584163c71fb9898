#pragma once

#include <QList>
#include <QRectF>

// The windows on the desktop as the window manager or compositor lists them, for snapping the
// selection to the one under the pointer.
namespace DesktopWindows {

// Starts reading the windows that are on screen now, so that the list is read while the caller
// grabs the screen; take() waits for it.
void askAhead();

// The outer rectangles (frame and border included) of the windows that were on screen at
// askAhead() (or now, without it), topmost first, in desktop coordinates (logical, fractional on a
// screen scaled by a fraction), unclipped. The program's
// own windows, minimized, unmapped and hidden windows are left out. Empty where the desktop lists
// no windows to other programs.
QList<QRectF> take();

} // namespace DesktopWindows
