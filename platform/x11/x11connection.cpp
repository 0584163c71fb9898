/*
 * Finds the X connection that Qt opened and offers a second one for bulk reads. Everything starts
 * from connection(): where Qt does not run on xcb it is null, and the other calls then give null
 * or 0. bulkConnection() keeps its result in statics, tied to the Qt connection it was opened for.
 */
#include "platform/x11/x11connection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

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

namespace {

struct ConnectionDeleter {
    void operator()(xcb_connection_t *conn) const { xcb_disconnect(conn); }
};
using OwnConnection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// True when other reaches the server of qt: a pixmap that only qt has made is visible to it.
bool sameServer(xcb_connection_t *qt, xcb_connection_t *other)
{
    constexpr uint16_t kWidth = 7, kHeight = 3; // a size nothing else is likely to have
    const xcb_pixmap_t probe = xcb_generate_id(qt);
    xcb_create_pixmap(qt, 1, probe, rootWindow(), kWidth, kHeight);
    // Sent now, or the pixmap could still sit in qt's output buffer when other asks for it.
    xcb_flush(qt);
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(other, xcb_get_geometry(other, probe), nullptr);
    const bool same = geometry && geometry->width == kWidth && geometry->height == kHeight &&
                      geometry->depth == 1;
    std::free(geometry);
    xcb_free_pixmap(qt, probe);
    xcb_flush(qt);
    return same;
}

OwnConnection openBulk(xcb_connection_t *qt)
{
    // This is the default display, which need not be Qt's, hence the check. xcb_connect() returns
    // an object even on failure, and own disconnects that too.
    OwnConnection own(xcb_connect(nullptr, nullptr));
    if (xcb_connection_has_error(own.get()) || !sameServer(qt, own.get()))
        return nullptr;
    return own;
}

} // namespace

xcb_connection_t *bulkConnection()
{
    xcb_connection_t *qt = connection();
    if (!qt)
        return nullptr;
    static xcb_connection_t *openedFor = nullptr;
    static OwnConnection bulk;
    if (openedFor != qt) {
        // Noted before the attempt, so that a failed one is not repeated at each call, only for
        // another Qt connection.
        openedFor = qt;
        bulk = openBulk(qt);
    }
    return bulk && !xcb_connection_has_error(bulk.get()) ? bulk.get() : qt;
}

KeySymbols keySymbols()
{
    xcb_connection_t *conn = connection();
    return KeySymbols(conn ? xcb_key_symbols_alloc(conn) : nullptr);
}

} // namespace X11Connection
