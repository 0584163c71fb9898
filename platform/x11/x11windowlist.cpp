#include "platform/x11/x11windowlist.h"

#include "platform/screenscale.h"
#include "platform/x11/x11connection.h"

#include <QGuiApplication>
#include <QMargins>
#include <QSet>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <vector>

namespace {

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T> Reply<T> reply(T *value) { return Reply<T>(value, &std::free); }

// Deeper than any window manager nests its frames.
constexpr int kMaxDepth = 8;

struct Atoms {
    xcb_atom_t stacking = XCB_ATOM_NONE;
    xcb_atom_t frameExtents = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t hidden = XCB_ATOM_NONE;
    xcb_atom_t gtkFrameExtents = XCB_ATOM_NONE;
};

// Asked for together, in one round trip; atoms that nobody made yet are XCB_ATOM_NONE.
Atoms internAtoms(xcb_connection_t *conn)
{
    const auto request = [conn](const char *name) {
        return xcb_intern_atom(conn, 1, uint16_t(std::strlen(name)), name);
    };
    const auto answer = [conn](xcb_intern_atom_cookie_t cookie) {
        auto atom = reply(xcb_intern_atom_reply(conn, cookie, nullptr));
        return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    };
    const auto stacking = request("_NET_CLIENT_LIST_STACKING");
    const auto extents = request("_NET_FRAME_EXTENTS");
    const auto state = request("_NET_WM_STATE");
    const auto hidden = request("_NET_WM_STATE_HIDDEN");
    const auto gtkExtents = request("_GTK_FRAME_EXTENTS");
    return {answer(stacking), answer(extents), answer(state), answer(hidden), answer(gtkExtents)};
}

xcb_get_property_cookie_t askProperty(xcb_connection_t *conn, xcb_window_t window, xcb_atom_t atom,
                                      xcb_atom_t type, uint32_t length)
{
    return xcb_get_property(conn, 0, window, atom, type, 0, length);
}

// The 32-bit values of a property; empty when it is not set.
std::vector<uint32_t> values(xcb_connection_t *conn, xcb_get_property_cookie_t cookie)
{
    auto property = reply(xcb_get_property_reply(conn, cookie, nullptr));
    if (!property || property->format != 32)
        return {};
    const auto *begin = static_cast<const uint32_t *>(xcb_get_property_value(property.get()));
    return std::vector<uint32_t>(begin, begin + xcb_get_property_value_length(property.get()) / 4);
}

// Bottom to top, as both the stacking list and the root's children are ordered; nothing when
// the window manager publishes no list.
std::optional<std::vector<xcb_window_t>> stackingList(xcb_connection_t *conn, xcb_window_t root,
                                                      const Atoms &atoms)
{
    if (atoms.stacking == XCB_ATOM_NONE)
        return std::nullopt;
    auto property = reply(xcb_get_property_reply(
        conn, askProperty(conn, root, atoms.stacking, XCB_ATOM_WINDOW, 4096), nullptr));
    if (!property || property->format != 32)
        return std::nullopt;
    const auto *begin = static_cast<const xcb_window_t *>(xcb_get_property_value(property.get()));
    return std::vector<xcb_window_t>(begin,
                                     begin + xcb_get_property_value_length(property.get()) / 4);
}

std::vector<xcb_window_t> rootChildren(xcb_connection_t *conn, xcb_window_t root)
{
    auto tree = reply(xcb_query_tree_reply(conn, xcb_query_tree(conn, root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *begin = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(begin, begin + xcb_query_tree_children_length(tree.get()));
}

// The ancestor of each window that is a child of the root (a reparenting manager's frame, or the
// window itself), asked for all windows at once, one level per round trip. XCB_WINDOW_NONE for a
// window that is gone.
std::vector<xcb_window_t> topLevels(xcb_connection_t *conn, xcb_window_t root,
                                    const std::vector<xcb_window_t> &windows)
{
    std::vector<xcb_window_t> current = windows;
    std::vector<bool> done(windows.size(), false);
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        std::vector<xcb_query_tree_cookie_t> cookies(windows.size());
        bool asked = false;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (!done[i]) {
                cookies[i] = xcb_query_tree(conn, current[i]);
                asked = true;
            }
        }
        if (!asked)
            break;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (done[i])
                continue;
            auto tree = reply(xcb_query_tree_reply(conn, cookies[i], nullptr));
            if (!tree || tree->parent == XCB_WINDOW_NONE) {
                current[i] = XCB_WINDOW_NONE;
                done[i] = true;
            } else if (tree->parent == root) {
                done[i] = true;
            } else {
                current[i] = tree->parent;
            }
        }
    }
    return current;
}

struct Questions {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_get_property_cookie_t state;
    xcb_get_property_cookie_t extents;
    xcb_get_property_cookie_t shadows;
};

// The window's outer rectangle in root coordinates; nothing when it is not on screen.
std::optional<QRect> frameOf(xcb_connection_t *conn, const Atoms &atoms, xcb_window_t window,
                             xcb_window_t top, const Questions &asked)
{
    auto attributes = reply(xcb_get_window_attributes_reply(conn, asked.attributes, nullptr));
    auto geometry = reply(xcb_get_geometry_reply(conn, asked.geometry, nullptr));
    const std::vector<uint32_t> state = values(conn, asked.state);
    const std::vector<uint32_t> extents = values(conn, asked.extents);
    const std::vector<uint32_t> shadows = values(conn, asked.shadows);
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE ||
        attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT || attributes->override_redirect)
        return std::nullopt;
    for (uint32_t atom : state) {
        if (atoms.hidden != XCB_ATOM_NONE && atom == atoms.hidden)
            return std::nullopt;
    }
    // A child of the root has its position in root coordinates; the border lies outside the size.
    const int border = geometry->border_width;
    QRect outer(geometry->x, geometry->y, geometry->width + 2 * border,
                geometry->height + 2 * border);
    // Decorations drawn by a non-reparenting manager lie outside the window; it announces them.
    if (top == window && extents.size() >= 4)
        outer = outer.marginsAdded(
            QMargins(int(extents[0]), int(extents[2]), int(extents[1]), int(extents[3])));
    // A window that draws its own decorations (GTK's) has its shadow inside it, and says how wide.
    if (shadows.size() >= 4)
        outer = outer.marginsRemoved(
            QMargins(int(shadows[0]), int(shadows[2]), int(shadows[1]), int(shadows[3])));
    return outer;
}

// The screens are Qt's, taken on its thread.
QList<QRectF> read(xcb_connection_t *conn, xcb_window_t root, const QSet<xcb_window_t> &own,
                   const QList<ScreenScale::Screen> &screens)
{
    const Atoms atoms = internAtoms(conn);
    const std::optional<std::vector<xcb_window_t>> listed = stackingList(conn, root, atoms);
    // Without a manager the root's children are the windows; override-redirect ones (menus, tips)
    // are dropped below, as a manager would not list them.
    const std::vector<xcb_window_t> windows = listed ? *listed : rootChildren(conn, root);
    const std::vector<xcb_window_t> tops = topLevels(conn, root, windows);

    // Every question about every window in one round trip.
    std::vector<Questions> asked(windows.size());
    for (size_t i = 0; i < windows.size(); ++i) {
        if (tops[i] == XCB_WINDOW_NONE)
            continue;
        // The window itself says whether it is mapped: a manager may keep an empty frame.
        asked[i].attributes = xcb_get_window_attributes(conn, windows[i]);
        asked[i].geometry = xcb_get_geometry(conn, tops[i]);
        asked[i].state = askProperty(conn, windows[i], atoms.state, XCB_ATOM_ATOM, 32);
        asked[i].extents = askProperty(conn, windows[i], atoms.frameExtents, XCB_ATOM_CARDINAL, 4);
        asked[i].shadows =
            askProperty(conn, windows[i], atoms.gtkFrameExtents, XCB_ATOM_CARDINAL, 4);
    }
    QList<QRectF> frames;
    for (size_t i = windows.size(); i-- > 0;) {
        if (tops[i] == XCB_WINDOW_NONE)
            continue;
        const std::optional<QRect> frame = frameOf(conn, atoms, windows[i], tops[i], asked[i]);
        if (frame && !own.contains(windows[i]) && !own.contains(tops[i]))
            frames.append(ScreenScale::toLogical(*frame, screens));
    }
    return frames;
}

// Our own top-level windows; under a manager the list names them, not their frames.
QSet<xcb_window_t> ownWindows()
{
    QSet<xcb_window_t> own;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->handle())
            own.insert(xcb_window_t(window->winId()));
    }
    return own;
}

std::future<QList<QRectF>> g_ahead;

} // namespace

namespace X11WindowList {

void askAhead()
{
    xcb_connection_t *conn = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    if (!conn || !root)
        return;
    g_ahead = std::async(std::launch::async,
                         [conn, root, own = ownWindows(), screens = ScreenScale::screens()] {
                             return read(conn, root, own, screens);
                         });
}

QList<QRectF> take()
{
    if (!g_ahead.valid())
        askAhead();
    return g_ahead.valid() ? g_ahead.get() : QList<QRectF>();
}

} // namespace X11WindowList
