#include "platform/x11/x11foregroundwindow.h"

#include "platform/screenscale.h"
#include "platform/x11/x11connection.h"

#include <QMargins>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T *value) { return Reply<T>(value, &std::free); }

struct Atoms {
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
};

// Atoms never change on a connection: both are asked for together, once.
const Atoms &atoms(xcb_connection_t *conn)
{
    static xcb_connection_t *known = nullptr;
    static Atoms atoms;
    if (known == conn)
        return atoms;
    const auto request = [conn](const char *name) {
        return xcb_intern_atom(conn, 1, uint16_t(strlen(name)), name);
    };
    const auto answer = [conn](xcb_intern_atom_cookie_t cookie) {
        auto atom = reply(xcb_intern_atom_reply(conn, cookie, nullptr));
        return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const xcb_intern_atom_cookie_t active = request("_NET_ACTIVE_WINDOW");
    const xcb_intern_atom_cookie_t extents = request("_NET_FRAME_EXTENTS");
    atoms.activeWindow = answer(active);
    atoms.frameExtents = answer(extents);
    known = conn;
    return atoms;
}

// The EWMH active window; nullopt when no window manager publishes one. A published 0 means the
// manager knows that no window is active (the desktop has the focus).
std::optional<xcb_window_t> activeWindow(xcb_connection_t *conn, xcb_window_t root)
{
    const xcb_atom_t atom = atoms(conn).activeWindow;
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    auto property = reply(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, root, atom, XCB_ATOM_WINDOW, 0, 1), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 4)
        return std::nullopt;
    return *static_cast<xcb_window_t *>(xcb_get_property_value(property.get()));
}

xcb_window_t focusWindow(xcb_connection_t *conn)
{
    auto focus = reply(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    // None and PointerRoot (0 and 1) name no window.
    return focus && focus->focus > XCB_INPUT_FOCUS_POINTER_ROOT ? focus->focus
                                                                : xcb_window_t(XCB_WINDOW_NONE);
}

// The ancestor of window that is a child of the root: with a reparenting window manager its frame,
// otherwise the window itself. XCB_WINDOW_NONE when the window is gone or is the root.
xcb_window_t topLevel(xcb_connection_t *conn, xcb_window_t root, xcb_window_t window)
{
    while (window != XCB_WINDOW_NONE && window != root) {
        auto tree = reply(xcb_query_tree_reply(conn, xcb_query_tree(conn, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        if (tree->parent == root)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

// Decorations drawn by a non-reparenting manager lie outside the window; it announces their size.
QMargins frameExtents(xcb_connection_t *conn, std::optional<xcb_get_property_cookie_t> cookie)
{
    if (!cookie)
        return {};
    auto property = reply(xcb_get_property_reply(conn, *cookie, nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 16)
        return {};
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
}

} // namespace

namespace X11ForegroundWindow {

std::optional<QRectF> rect()
{
    xcb_connection_t *conn = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    if (!conn || !root)
        return std::nullopt;

    const std::optional<xcb_window_t> active = activeWindow(conn, root);
    const xcb_window_t window = active ? *active : focusWindow(conn);
    const xcb_window_t top = topLevel(conn, root, window);
    if (top == XCB_WINDOW_NONE)
        return std::nullopt;

    // Three questions in one round trip.
    const auto attributesCookie = xcb_get_window_attributes(conn, top);
    const auto geometryCookie = xcb_get_geometry(conn, top);
    const xcb_atom_t extentsAtom = atoms(conn).frameExtents;
    std::optional<xcb_get_property_cookie_t> extentsCookie;
    if (top == window && extentsAtom != XCB_ATOM_NONE)
        extentsCookie = xcb_get_property(conn, 0, top, extentsAtom, XCB_ATOM_CARDINAL, 0, 4);
    auto attributes = reply(xcb_get_window_attributes_reply(conn, attributesCookie, nullptr));
    auto geometry = reply(xcb_get_geometry_reply(conn, geometryCookie, nullptr));
    const QMargins extents = frameExtents(conn, extentsCookie);
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE || !geometry)
        return std::nullopt;
    // A child of the root has its position in root coordinates; the border lies outside the size.
    const int border = geometry->border_width;
    QRect outer(geometry->x, geometry->y, geometry->width + 2 * border,
                geometry->height + 2 * border);
    return ScreenScale::toLogical(outer.marginsAdded(extents));
}

} // namespace X11ForegroundWindow
