#include "platform/foregroundwindow.h"

#include "platform/x11/x11connection.h"

#include <QMargins>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T *value) { return Reply<T>(value, &std::free); }

xcb_atom_t internAtom(xcb_connection_t *conn, const char *name)
{
    auto atom = reply(xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 1, uint16_t(strlen(name)), name), nullptr));
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The EWMH active window; nullopt when no window manager publishes one. A published 0 means the
// manager knows that no window is active (the desktop has the focus).
std::optional<xcb_window_t> activeWindow(xcb_connection_t *conn, xcb_window_t root)
{
    const xcb_atom_t atom = internAtom(conn, "_NET_ACTIVE_WINDOW");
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
QMargins frameExtents(xcb_connection_t *conn, xcb_window_t window)
{
    const xcb_atom_t atom = internAtom(conn, "_NET_FRAME_EXTENTS");
    if (atom == XCB_ATOM_NONE)
        return {};
    auto property = reply(xcb_get_property_reply(
        conn, xcb_get_property(conn, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4), nullptr));
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 16)
        return {};
    const auto *v = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3])); // left, right, top, bottom
}

} // namespace

namespace ForegroundWindow {

std::optional<QRect> rect()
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

    auto attributes =
        reply(xcb_get_window_attributes_reply(conn, xcb_get_window_attributes(conn, top), nullptr));
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
        return std::nullopt;
    auto geometry = reply(xcb_get_geometry_reply(conn, xcb_get_geometry(conn, top), nullptr));
    if (!geometry)
        return std::nullopt;
    // A child of the root has its position in root coordinates; the border lies outside the size.
    const int border = geometry->border_width;
    QRect outer(geometry->x, geometry->y, geometry->width + 2 * border,
                geometry->height + 2 * border);
    if (top == window)
        outer = outer.marginsAdded(frameExtents(conn, window));
    return outer;
}

} // namespace ForegroundWindow
