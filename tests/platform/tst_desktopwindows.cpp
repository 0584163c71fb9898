#include "platform/desktopwindows.h"
#include "support/testsupport.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Windows of another client at known places, created bottom first, and the root properties a
// window manager would publish about them; everything goes with the object.
class OtherClient {
public:
    OtherClient()
        : m_conn(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    }
    ~OtherClient()
    {
        xcb_delete_property(m_conn, root, atom("_NET_CLIENT_LIST_STACKING"));
        sync();
        xcb_disconnect(m_conn);
    }

    xcb_window_t window(const QRect &rect, xcb_window_t parent = 0, bool overrideRedirect = false)
    {
        const xcb_window_t id = xcb_generate_id(m_conn);
        const uint32_t values[] = {overrideRedirect ? 1u : 0u};
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, id, parent ? parent : root,
                          int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                          uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_conn, id);
        sync();
        return id;
    }
    void unmap(xcb_window_t window)
    {
        xcb_unmap_window(m_conn, window);
        sync();
    }
    void setProperty(xcb_window_t window, const char *name, xcb_atom_t type,
                     const QList<uint32_t> &values)
    {
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, atom(name), type, 32,
                            uint32_t(values.size()), values.constData());
        sync();
    }
    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        std::free(reply);
        return atom;
    }
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

    xcb_window_t root = 0;

private:
    xcb_connection_t *m_conn;
};

// The listed windows among those of interest, in the list's order: the display may hold others.
QList<QRect> listedOf(const QList<QRect> &interesting)
{
    QList<QRect> listed;
    for (const QRectF &window : DesktopWindows::take()) {
        if (interesting.contains(window.toRect()))
            listed.append(window.toRect());
    }
    return listed;
}

const QRect kBottom(100, 100, 300, 200);
const QRect kMiddle(150, 150, 300, 200);
const QRect kTop(200, 200, 300, 200);
const QRect kFrame(400, 300, 320, 240);
const QRect kUnmapped(20, 500, 100, 100);
const QRect kMenu(30, 600, 90, 80);

} // namespace

class TestDesktopWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without a window manager the root's children are the windows, in their stacking order; a
    // framed client gives its frame; unmapped and override-redirect windows and our own are left
    // out.
    void rootChildrenWithoutAManager()
    {
        OtherClient x;
        x.window(kBottom);
        x.window(kMiddle);
        x.window(kTop);
        const xcb_window_t frame = x.window(kFrame);
        x.window(QRect(5, 20, 300, 200), frame);
        x.unmap(x.window(kUnmapped));
        x.window(kMenu, 0, true);
        auto own = TestSupport::showPattern(QRect(600, 100, 100, 100), false);

        const QList<QRect> all = {
            kBottom, kMiddle, kTop, kFrame, kUnmapped, kMenu, QRect(600, 100, 100, 100)};
        QCOMPARE(listedOf(all), (QList<QRect>{kFrame, kTop, kMiddle, kBottom}));
        DesktopWindows::askAhead();
        QCOMPARE(listedOf(all), (QList<QRect>{kFrame, kTop, kMiddle, kBottom}));
    }

    // A manager's stacking list decides the order and which windows count; a client inside a
    // frame gives the frame, an unframed one its announced decorations, one that draws its own
    // leaves out its shadow, a minimized one gives nothing.
    void stackingListOfAManager()
    {
        OtherClient x;
        const xcb_window_t top = x.window(kTop);
        const xcb_window_t bottom = x.window(kBottom);
        const xcb_window_t unlisted = x.window(kMiddle);
        const xcb_window_t frame = x.window(kFrame);
        const xcb_window_t client = x.window(QRect(5, 20, 300, 200), frame);
        const xcb_window_t minimized = x.window(kUnmapped);
        const xcb_window_t shadowed = x.window(kMenu);
        x.setProperty(shadowed, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {10, 12, 8, 14});
        x.setProperty(bottom, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, {4, 6, 24, 8});
        x.setProperty(minimized, "_NET_WM_STATE", XCB_ATOM_ATOM, {x.atom("_NET_WM_STATE_HIDDEN")});
        x.setProperty(x.root, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW,
                      {minimized, bottom, client, top, shadowed});
        Q_UNUSED(unlisted);

        const QRect decorated = kBottom.adjusted(-4, -24, 6, 8);
        const QRect withoutShadow = kMenu.adjusted(10, 8, -12, -14);
        QCOMPARE(
            listedOf({kBottom, decorated, kMiddle, kTop, kFrame, kUnmapped, kMenu, withoutShadow}),
            (QList<QRect>{withoutShadow, kTop, kFrame, decorated}));
    }
};

QTEST_MAIN(TestDesktopWindows)
#include "tst_desktopwindows.moc"
