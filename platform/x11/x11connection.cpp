#include "platform/x11/x11connection.h"

#include <QGuiApplication>

namespace X11Connection {

static QNativeInterface::QX11Application *x11Application()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    return app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

xcb_connection_t *connection()
{
    auto *x11 = x11Application();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow()
{
    xcb_connection_t *conn = connection();
    if (!conn)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(conn);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

KeySymbols keySymbols()
{
    xcb_connection_t *conn = connection();
    return KeySymbols(conn ? xcb_key_symbols_alloc(conn) : nullptr);
}

} // namespace X11Connection
