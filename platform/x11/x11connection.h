#pragma once

#include <xcb/xcb.h>

// The X connection and root window that Qt's xcb platform plugin opened; null/0 when the program
// does not run on X11 (another platform plugin, or no display).
namespace X11Connection {

xcb_connection_t *connection();
xcb_window_t rootWindow();

} // namespace X11Connection
