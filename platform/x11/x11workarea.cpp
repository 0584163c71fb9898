#include "platform/x11/x11workarea.h"

#include "platform/screenscale.h"
#include "platform/workarea.h"
#include "platform/x11/x11connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The CARDINAL values of a root window property; empty when it is missing.
QList<quint32> rootCardinals(const char *name, uint32_t maxValues)
{
    xcb_connection_t *connection = X11Connection::connection();
    const xcb_atom_t property = connection ? atom(connection, name) : xcb_atom_t(XCB_ATOM_NONE);
    if (property == XCB_ATOM_NONE)
        return {};
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        connection, 0, X11Connection::rootWindow(), property, XCB_ATOM_CARDINAL, 0, maxValues);
    std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(
        xcb_get_property_reply(connection, cookie, nullptr));
    QList<quint32> values;
    if (!reply || reply->format != 32)
        return values;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        values.append(data[i]);
    return values;
}

} // namespace

namespace X11WorkArea {

QRect primaryWorkArea()
{
    const QRect screen = WorkArea::primaryScreen();
    // _NET_WORKAREA holds x, y, width, height per virtual desktop, in device pixels, over the
    // whole root window; the primary screen's share of the current desktop's entry is ours.
    const QList<quint32> desktop = rootCardinals("_NET_CURRENT_DESKTOP", 1);
    const quint32 index = desktop.isEmpty() ? 0 : desktop.first();
    const QList<quint32> areas = rootCardinals("_NET_WORKAREA", 4 * (index + 1));
    if (areas.size() < int(4 * (index + 1)))
        return screen;
    const QRect device(static_cast<int>(areas[4 * index]), static_cast<int>(areas[4 * index + 1]),
                       static_cast<int>(areas[4 * index + 2]),
                       static_cast<int>(areas[4 * index + 3]));
    // Whole logical pixels inside it: a popup placed there stays off the panels.
    const QRectF logical = ScreenScale::toLogical(device);
    const QRect area(
        QPoint(int(std::ceil(logical.left())), int(std::ceil(logical.top()))),
        QPoint(int(std::floor(logical.right())) - 1, int(std::floor(logical.bottom())) - 1));
    const QRect onScreen = area.intersected(screen);
    return onScreen.isEmpty() ? screen : onScreen;
}

} // namespace X11WorkArea
