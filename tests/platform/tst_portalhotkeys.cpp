/*
 * Registers hotkeys through the Windows-style RegisterHotKey() and follows them through a real
 * portal to the test backend, then presses them there and checks that WM_HOTKEY comes back to the
 * window. All cases share one window, one bus and the backend's growing list of bindings, so they
 * depend on running in the order written: the list holds one entry after the first registration,
 * two after the key changes and three after the portal restarts. The table for ShortcutTrigger is
 * separate and needs no bus.
 */
#include "platform/hotkeyservice.h"
#include "platform/portal/shortcuttrigger.h"
#include "support/portalbus.h"

#include <QApplication>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// A window that counts the hotkey messages it gets.
class Receiver : public QWidget, public NativeMessageReceiver {
public:
    // Messages for another window or of another kind are not recorded, so ids shows just the
    // hotkey ids, in the order they arrived.
    bool winEvent(MSG *message, long *) override
    {
        if (message->message == WM_HOTKEY && message->hwnd == winId())
            ids.append(int(message->wParam));
        return true;
    }
    QList<int> ids;
};

QJsonObject onlyShortcut(const QJsonObject &binding)
{
    // Gives an empty object unless the binding holds exactly one shortcut, so the comparisons that
    // follow fail on a wrong count.
    const QJsonArray shortcuts = binding.value(QStringLiteral("shortcuts")).toArray();
    return shortcuts.size() == 1 ? shortcuts.first().toObject() : QJsonObject();
}

} // namespace

// Hotkeys through the GlobalShortcuts portal: the real xdg-desktop-portal frontend on a private
// bus, with the test backend behind it standing in for the desktop.
class TestPortalHotkeys : public QObject {
    Q_OBJECT

public:
    explicit TestPortalHotkeys(PortalBus *bus)
        : m_bus(bus)
    {
    }

private:
    PortalBus *m_bus;
    Receiver m_window;

    bool pressGives(const QList<int> &expected)
    {
        // Old presses are forgotten first. A press that finds no binding fails even when nothing
        // is expected, so pressGives({}) proves that the key is bound at the desktop and yet
        // silent here.
        m_window.ids.clear();
        if (!m_bus->press(QStringLiteral("capture"))) {
            qWarning("press found nothing bound");
            return false;
        }
        // The full time is waited even if a message comes at once, because a second, unwanted one
        // could follow and silence can be shown in no other way.
        QTest::qWait(300);
        // Element by element: Qt 6.4's QList<int>::operator== hands memcmp a null pointer for
        // two empty lists, which the undefined-behaviour sanitizer stops at.
        return std::equal(m_window.ids.cbegin(), m_window.ids.cend(), expected.cbegin(),
                          expected.cend());
    }

private Q_SLOTS:
    void triggers_data()
    {
        QTest::addColumn<unsigned>("modifiers");
        QTest::addColumn<unsigned>("key");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("default") << (MOD_CONTROL | MOD_SHIFT) << 0x2Cu << "CTRL+SHIFT+Print";
        // The key code stands for the letter's key, and the trigger names it in lower case; Shift
        // would appear as a modifier of its own.
        QTest::newRow("letter") << unsigned(MOD_ALT) << 0x41u << "ALT+a";
        QTest::newRow("digit") << unsigned(MOD_CONTROL) << 0x31u << "CTRL+1";
        QTest::newRow("function key") << 0u << 0x7Bu << "F12";
        QTest::newRow("all modifiers") << (MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN) << 0x20u
                                       << "CTRL+ALT+SHIFT+LOGO+space";
        QTest::newRow("punctuation") << unsigned(MOD_CONTROL) << 0xBAu << "CTRL+semicolon";
        // A key without a name gives an empty trigger, even though a modifier was set.
        QTest::newRow("no such key") << unsigned(MOD_CONTROL) << 0xFFu << "";
    }

    void triggers()
    {
        QFETCH(unsigned, modifiers);
        QFETCH(unsigned, key);
        QFETCH(QString, trigger);
        QCOMPARE(ShortcutTrigger::fromVirtualKey(modifiers, key), trigger);
    }

    void boundKeyPressedReachesWinEvent()
    {
        QVERIFY(m_bus->isReady());
        QVERIFY(RegisterHotKey(m_window.winId(), 0, MOD_CONTROL | MOD_SHIFT, 0x2C));
        QVERIFY(m_bus->waitForBindings(1));
        const QJsonObject shortcut = onlyShortcut(m_bus->bindings().at(0).toObject());
        QCOMPARE(shortcut.value(QStringLiteral("id")).toString(), QStringLiteral("capture"));
        QCOMPARE(shortcut.value(QStringLiteral("preferred_trigger")).toString(),
                 QStringLiteral("CTRL+SHIFT+Print"));
        QVERIFY(!shortcut.value(QStringLiteral("description")).toString().isEmpty());
        QVERIFY(pressGives({0}));
    }

    void releasedKeyIsSilentAndReArmingBindsNothingNew()
    {
        // The portal's binding outlives the unregistering: the press still finds it, but no
        // message may reach the window. Registering the same key again then reuses it, so the
        // count stays at 1.
        QVERIFY(UnregisterHotKey(m_window.winId(), 0));
        QVERIFY(pressGives({}));
        QVERIFY(RegisterHotKey(m_window.winId(), 0, MOD_CONTROL | MOD_SHIFT, 0x2C));
        QVERIFY(pressGives({0}));
        QCOMPARE(m_bus->bindings().size(), 1);
    }

    void changedKeyIsBoundAgain()
    {
        UnregisterHotKey(m_window.winId(), 0);
        QVERIFY(RegisterHotKey(m_window.winId(), 0, MOD_ALT, 0x78)); // Alt+F9
        // The new binding is added to the backend's list and the old one stays there, so the
        // change is the entry at index 1.
        QVERIFY(m_bus->waitForBindings(2));
        const QJsonObject shortcut = onlyShortcut(m_bus->bindings().at(1).toObject());
        QCOMPARE(shortcut.value(QStringLiteral("preferred_trigger")).toString(),
                 QStringLiteral("ALT+F9"));
        // Under the same name, by which the desktop may keep the user's key.
        const auto session = [this](int binding) {
            return m_bus->bindings().at(binding).toObject().value(QStringLiteral("session"));
        };
        QCOMPARE(session(1), session(0));
        QVERIFY(pressGives({0}));
    }

    void shownWindowIsNotBound()
    {
        Receiver dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Registering succeeds for a window already on screen, but it must not reach the portal:
        // after the wait the backend still has the two bindings from before.
        QVERIFY(RegisterHotKey(dialog.winId(), 1, MOD_CONTROL, 0x2C));
        QTest::qWait(300);
        QCOMPARE(m_bus->bindings().size(), 2);
        UnregisterHotKey(dialog.winId(), 1);
    }

    void restartedPortalIsBoundAgain()
    {
        m_bus->stopPortal();
        QVERIFY(m_bus->startPortal());
        // No hotkey is registered here; the third binding has to come from the running program
        // noticing the portal's return.
        QVERIFY(m_bus->waitForBindings(3));
        QVERIFY(pressGives({0}));
    }
};

int main(int argc, char **argv)
{
    // Read when the application first uses the session bus and the hotkey layer.
    PortalBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    qputenv("GLIMRA_HOTKEY", "portal");
    QApplication app(argc, argv);
    bus.start();
    // The test owns a QWidget, so it can be created only once the QApplication exists; it is also
    // destroyed before the application and the bus, which it points to.
    TestPortalHotkeys test(&bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalhotkeys.moc"
