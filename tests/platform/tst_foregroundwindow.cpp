#include "platform/foregroundwindow.h"
#include "support/testsupport.h"

#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Windows made by another client, the way a reparenting window manager frames a client: the frame
// is a child of the root with a border, the client sits inside it.
class FramedClient {
public:
    FramedClient()
        : m_conn(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        root = screen->root;
        frame = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, frame, root, 30, 40, 300, 200, 2,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        client = xcb_generate_id(m_conn);
        xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, client, frame, 5, 20, 290, 175, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_conn, client);
        xcb_map_window(m_conn, frame);
        sync();
    }
    ~FramedClient() { xcb_disconnect(m_conn); }

    void focus(xcb_window_t window)
    {
        xcb_set_input_focus(m_conn, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        sync();
    }
    void setProperty(xcb_window_t window, const char *name, QList<uint32_t> values)
    {
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, window, atom->atom, XCB_ATOM_CARDINAL,
                            32, uint32_t(values.size()), values.constData());
        std::free(atom);
        sync();
    }
    void unmapFrame()
    {
        xcb_unmap_window(m_conn, frame);
        sync();
    }
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

    xcb_window_t root = 0;
    xcb_window_t frame = 0;
    xcb_window_t client = 0;

private:
    xcb_connection_t *m_conn;
};

const QRect kFrameRect(30, 40, 304, 204); // the border lies outside the size on both sides

} // namespace

class TestForegroundWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { TestSupport::clearActiveWindow(); }
    void cleanup() { TestSupport::clearActiveWindow(); }

    void noActiveWindow() { QVERIFY(!ForegroundWindow::rect()); }

    void focusedQtWindow()
    {
        auto window = TestSupport::showPattern(QRect(100, 50, 400, 300), true);
        QCOMPARE(ForegroundWindow::rect(), std::optional<QRectF>(QRect(100, 50, 400, 300)));
    }

    // Without a window manager the input focus tells; its top-level ancestor is the frame.
    void focusedClientGivesItsFrame()
    {
        FramedClient windows;
        windows.focus(windows.client);
        QCOMPARE(ForegroundWindow::rect(), std::optional<QRectF>(kFrameRect));
        windows.unmapFrame();
        QVERIFY(!ForegroundWindow::rect());
    }

    // A window manager's word beats the input focus, also when it says that nothing is active.
    void activeWindowPropertyWins()
    {
        FramedClient windows;
        windows.focus(XCB_INPUT_FOCUS_POINTER_ROOT);
        TestSupport::setActiveWindowProperty(windows.client);
        QCOMPARE(ForegroundWindow::rect(), std::optional<QRectF>(kFrameRect));

        windows.focus(windows.client);
        TestSupport::setActiveWindowProperty(0);
        QVERIFY(!ForegroundWindow::rect());
    }

    // A non-reparenting manager draws decorations outside the window and announces them.
    void frameExtentsOfAnUnframedWindow()
    {
        FramedClient windows;
        windows.setProperty(windows.frame, "_NET_FRAME_EXTENTS", {4, 6, 24, 8});
        windows.focus(windows.frame);
        QCOMPARE(ForegroundWindow::rect(),
                 std::optional<QRectF>(kFrameRect.adjusted(-4, -24, 6, 8)));
    }
};

QTEST_MAIN(TestForegroundWindow)
#include "tst_foregroundwindow.moc"
