/*
 * Drives global hotkeys end to end on a real X display. A test registers a combination for a
 * Receiver window, xdotool sends the keys, and the service hands the window a WM_HOTKEY message
 * whose id lands in its list. Delivery is asynchronous, so expected presses are polled for, while
 * unwanted ones get a fixed wait before the list is checked. OtherClient has its own X connection,
 * which lets it compete for grabs and probe whether the service holds or has released one.
 */
#include "platform/hotkeyservice.h"
#include "support/testsupport.h"

#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

// A window that records every hotkey message it is sent.
class Receiver : public QWidget, public NativeMessageReceiver {
public:
    // wParam carries the id given to RegisterHotKey, so the list shows which registration fired
    // and in what order. Other messages are left unhandled.
    bool winEvent(MSG *message, long *) override
    {
        if (message->message != WM_HOTKEY)
            return false;
        ids.append(int(message->wParam));
        return true;
    }
    QList<int> ids;
};

// Another X client, to hold grabs that compete with ours.
class OtherClient {
public:
    OtherClient()
        : m_conn(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    }
    // The X server drops a client's key grabs when its connection closes, so a combination is free
    // again once this object is gone.
    ~OtherClient() { xcb_disconnect(m_conn); }

    // Returns whether the grab succeeded. The checked request waits for the server's verdict, and
    // the server refuses a key and modifier pair that another client has already grabbed.
    bool grab(xcb_keysym_t keysym, uint16_t modifiers)
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_conn);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
        xcb_void_cookie_t cookie = xcb_grab_key_checked(m_conn, 1, m_root, modifiers, codes[0],
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::free(codes);
        xcb_key_symbols_free(symbols);
        xcb_generic_error_t *error = xcb_request_check(m_conn, cookie);
        std::free(error);
        return error == nullptr;
    }

private:
    xcb_connection_t *m_conn;
    xcb_window_t m_root;
};

void press(const QString &keys) { QVERIFY(TestSupport::xdotool({QStringLiteral("key"), keys})); }

// Gives a press that should do nothing the time to arrive if it were to.
void settle() { QTest::qWait(300); }

} // namespace

class TestHotkeyService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pressReachesTheRegisteringWindow_data()
    {
        QTest::addColumn<QString>("lock");
        QTest::newRow("no lock") << QString();
        QTest::newRow("caps lock") << QStringLiteral("Caps_Lock");
        QTest::newRow("num lock") << QStringLiteral("Num_Lock");
    }

    // X counts Caps Lock and Num Lock as modifiers and matches a grab's modifiers exactly, so a
    // grab of Ctrl+Shift alone would miss the press while a lock is on.
    void pressReachesTheRegisteringWindow()
    {
        QFETCH(QString, lock);
        Receiver window;
        QVERIFY(RegisterHotKey(window.winId(), 0, MOD_CONTROL | MOD_SHIFT, 0x2C));
        if (!lock.isEmpty())
            press(lock);
        press(QStringLiteral("ctrl+shift+Print"));
        // Turns the lock off again before the comparison, since a failing comparison returns at
        // once and would leave the lock on for later tests.
        if (!lock.isEmpty())
            press(lock);
        QTRY_COMPARE(window.ids, QList<int>{0});
        UnregisterHotKey(window.winId(), 0);
    }

    void otherCombinationsAndUnregisteredKeysDoNothing()
    {
        Receiver window;
        QVERIFY(RegisterHotKey(window.winId(), 3, MOD_ALT, 0x78)); // Alt+F9
        press(QStringLiteral("F9"));
        // One modifier more than registered must not match either.
        press(QStringLiteral("ctrl+alt+F9"));
        settle();
        QVERIFY(window.ids.isEmpty());
        press(QStringLiteral("alt+F9"));
        QTRY_COMPARE(window.ids, QList<int>{3});

        QVERIFY(UnregisterHotKey(window.winId(), 3));
        press(QStringLiteral("alt+F9"));
        settle();
        // Still the single 3 from before: the press after unregistering added nothing.
        QCOMPARE(window.ids, QList<int>{3});
    }

    void registrationsBelongToWindowAndId()
    {
        Receiver first;
        Receiver second;
        QVERIFY(RegisterHotKey(first.winId(), 0, MOD_CONTROL, 0x41));   // Ctrl+A
        QVERIFY(RegisterHotKey(second.winId(), 0, MOD_CONTROL, 0x42));  // Ctrl+B
        // Uses id 1 because second already holds id 0, so the refusal can come only from the
        // combination being taken.
        QVERIFY(!RegisterHotKey(second.winId(), 1, MOD_CONTROL, 0x41)); // taken by first
        press(QStringLiteral("ctrl+b"));
        QTRY_COMPARE(second.ids, QList<int>{0});
        QVERIFY(first.ids.isEmpty());
        UnregisterHotKey(first.winId(), 0);
        UnregisterHotKey(second.winId(), 0);
    }

    void combinationHeldByAnotherClientFails()
    {
        OtherClient other;
        QVERIFY(other.grab(XK_F8, XCB_MOD_MASK_CONTROL));
        Receiver window;
        // Id 0 is used again just below, so a refused registration must not occupy its id.
        QVERIFY(!RegisterHotKey(window.winId(), 0, MOD_CONTROL, 0x77)); // Ctrl+F8
        // The failed attempt leaves no partial grab behind: a free combination still works.
        QVERIFY(RegisterHotKey(window.winId(), 0, MOD_CONTROL, 0x76)); // Ctrl+F7
        press(QStringLiteral("ctrl+F7"));
        QTRY_COMPARE(window.ids, QList<int>{0});
        UnregisterHotKey(window.winId(), 0);
    }

    void grabsAreReleasedOnUnregisterAndWithTheWindow()
    {
        {
            // The inner block bounds the window's life. Id 1 is deliberately never unregistered,
            // so its grab has to go with the window.
            Receiver window;
            QVERIFY(RegisterHotKey(window.winId(), 0, MOD_SHIFT, 0x76)); // Shift+F7
            QVERIFY(RegisterHotKey(window.winId(), 1, MOD_ALT, 0x76));   // Alt+F7
            QVERIFY(UnregisterHotKey(window.winId(), 0));
            QVERIFY(!UnregisterHotKey(window.winId(), 0));
            OtherClient other;
            // Shift+F7 was unregistered and can be grabbed, while Alt+F7 is still held by the
            // service and cannot.
            QVERIFY(other.grab(XK_F7, XCB_MOD_MASK_SHIFT));
            QVERIFY(!other.grab(XK_F7, XCB_MOD_MASK_1));
        }
        OtherClient other;
        // The same grab that was refused inside the block succeeds now that the window is
        // destroyed.
        QVERIFY(other.grab(XK_F7, XCB_MOD_MASK_1));
    }
};

QTEST_MAIN(TestHotkeyService)
#include "tst_hotkeyservice.moc"
