#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>

// The X connection and root window that Qt's xcb platform plugin opened; null/0 when the program
// does not run on X11 (another platform plugin, or no display).
namespace X11Connection {

xcb_connection_t *connection();
xcb_window_t rootWindow();

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t *symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// The keyboard mapping of the connection, read from the server on first use; null without X.
KeySymbols keySymbols();

} // namespace X11Connection
