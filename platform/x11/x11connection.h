#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>

// The X connection and root window that Qt's xcb platform plugin opened; null/0 when the program
// does not run on X11 (another platform plugin, or no display).
namespace X11Connection {

xcb_connection_t *connection();
xcb_window_t rootWindow();

// A connection of our own to the display of connection(), for reading large images. Qt reads
// everything that arrives on its connection on a thread of its own, into memory new to that
// thread each time; what arrives here is read by the thread that asks, into memory it reuses.
// Opened on first use and kept; connection() itself when no second connection to the same
// display can be made.
xcb_connection_t *bulkConnection();

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t *symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

// The keyboard mapping of the connection, read from the server on first use; null without X.
KeySymbols keySymbols();

} // namespace X11Connection
