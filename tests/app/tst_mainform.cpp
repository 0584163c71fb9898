/*
 * Drives a main form that counts its capture cycles, partly with real key presses from xdotool and
 * partly with hand-built window messages. init makes a private home and writes settings that turn
 * the update check off; a test may write more settings and then calls startForm, so a stored
 * hotkey is in the file before the form exists. cleanup takes form, parent and home down in that
 * order. Key presses reach the form through the X server, so results are polled, while direct
 * calls are compared at once.
 */
#include "app/mainform.h"
#include "core/settings.h"
#include "support/countingmainform.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

// A failed QVERIFY in here returns from this helper and marks the test as failed, but the calling
// test still runs its next line.
void press(const QString &keys) { QVERIFY(TestSupport::xdotool({QStringLiteral("key"), keys})); }

} // namespace

class TestMainForm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    std::unique_ptr<QWidget> m_parent;
    // A test that deletes the form early must also set this to null; cleanup deletes it again,
    // which does nothing on null.
    TestSupport::CountingMainForm *m_form = nullptr;

    void writeSettings(const QByteArray &lines)
    {
        // The prefix goes in front of every write, so a data row supplies just the lines it is
        // about.
        QVERIFY(m_home->writeSettings("CheckUpdates=false\n" + lines));
    }

    void startForm()
    {
        m_parent = std::make_unique<QWidget>();
        m_form = new TestSupport::CountingMainForm(m_parent.get());
    }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestSupport::ScopedHome>();
        writeSettings({});
    }

    void cleanup()
    {
        // The form goes before its parent and the home, so the private home is still in force
        // while the form is destroyed.
        delete m_form;
        m_form = nullptr;
        m_parent.reset();
        m_home.reset();
    }

    void hotkeyPressRunsOneCycle_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("lock");
        QTest::addColumn<QString>("keys");
        QTest::newRow("default") << QByteArray() << QString() << QStringLiteral("ctrl+shift+Print");
        // X matches a key grab against the exact modifier state, and an active lock key is one
        // more modifier, so these rows fail if the hotkey is grabbed for the plain combination
        // alone.
        QTest::newRow("caps lock")
            << QByteArray() << QStringLiteral("Caps_Lock") << QStringLiteral("ctrl+shift+Print");
        QTest::newRow("num lock") << QByteArray() << QStringLiteral("Num_Lock")
                                  << QStringLiteral("ctrl+shift+Print");
        // 120 is 0x78, the virtual key of F9, and 3 is 1 for Alt plus 2 for Control.
        QTest::newRow("stored ctrl+alt+f9") << QByteArray("Hotkey=120\nHotkeyMod=3\n") << QString()
                                            << QStringLiteral("ctrl+alt+F9");
    }

    void hotkeyPressRunsOneCycle()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, lock);
        QFETCH(QString, keys);
        writeSettings(settings);
        startForm();
        if (!lock.isEmpty())
            press(lock);
        press(keys);
        // The lock state belongs to the X server and outlives this form, so the second press
        // switches it back for the tests that follow.
        if (!lock.isEmpty())
            press(lock);
        QTRY_COMPARE(m_form->cycles, 1);
        // QTRY_COMPARE returns as soon as the count is 1; the extra wait lets a second cycle from
        // the same press show up.
        QTest::qWait(200);
        QCOMPARE(m_form->cycles, 1);
        press(keys);
        QTRY_COMPARE(m_form->cycles, 2);
    }

    void onlyHotkeyZeroStartsACycle()
    {
        startForm();
        MSG message;
        message.message = WM_HOTKEY;
        message.wParam = 1;
        long result = 0;
        // Calls the handler directly, once with the wrong id and once with the wrong message; both
        // must be refused, and only message and id together count a cycle.
        QVERIFY(!m_form->winEvent(&message, &result));
        message.message = 0x0100; // WM_KEYDOWN
        message.wParam = 0;
        QVERIFY(!m_form->winEvent(&message, &result));
        QCOMPARE(m_form->cycles, 0);
        message.message = WM_HOTKEY;
        QVERIFY(m_form->winEvent(&message, &result));
        QCOMPARE(m_form->cycles, 1);
    }

    void unregisteredHotkeyDoesNothing()
    {
        startForm();
        m_form->UnregisterHotkey();
        press(QStringLiteral("ctrl+shift+Print"));
        QTest::qWait(300);
        QCOMPARE(m_form->cycles, 0);
        // Registering again and pressing the same keys shows that the silence before came from the
        // missing registration and not from a lost key press.
        m_form->RegisterHotkey();
        press(QStringLiteral("ctrl+shift+Print"));
        QTRY_COMPARE(m_form->cycles, 1);
    }

    void combinationTakenElsewhereStartsQuietly()
    {
        xcb_connection_t *other = xcb_connect(nullptr, nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(other)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(other);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_Print);
        // The server gives a key and modifier combination on a window to one client, so with this
        // grab in place the form's own attempt is refused.
        xcb_grab_key(other, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, codes[0],
                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        xcb_flush(other);
        // Flushing only sends the grab. Waiting for a reply to a later request makes sure the
        // server has handled it before the form starts; the reply is allocated by xcb and freed
        // here.
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));

        startForm();
        QVERIFY(Settings::instance());
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMessageBox *>(widget));
        press(QStringLiteral("ctrl+shift+Print"));
        QTest::qWait(300);
        QCOMPARE(m_form->cycles, 0);

        std::free(codes);
        xcb_key_symbols_free(symbols);
        // Closing the connection also drops its grab, which leaves the combination free for later
        // tests.
        xcb_disconnect(other);
    }

    void exitEndsTheLoopWithZeroAndWritesSettings()
    {
        startForm();
        Settings::instance()->setDefaultUploader(QStringLiteral("Save to file"));
        // Exit has to run inside the event loop, because a quit requested before exec starts would
        // not end it.
        QTimer::singleShot(0, m_form, &MainForm::Exit);
        QCOMPARE(QApplication::exec(), 0);
        delete m_form;
        m_form = nullptr;
        QFile file(m_home->settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("DefaultUploader=Save to file"));
        // The hotkey went with Exit: a new window can take the same combination.
        QWidget other;
        // 0x2C with Control and Shift is the default combination, so this call fails while the
        // form still holds it.
        QVERIFY(RegisterHotKey(other.winId(), 0, MOD_CONTROL | MOD_SHIFT, 0x2C));
        UnregisterHotKey(other.winId(), 0);
    }
};

QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
