#include "e2e/journeyhelpers.h"
#include "support/portalbus.h"
#include "support/testsupport.h"

#include <QJsonObject>
#include <QtTest>
#include <QWidget>

#include <memory>

using Journey::Program;

namespace {

const QString kNoHotkey = QStringLiteral("Bind a key to glimra --capture");

QString boundTrigger(const PortalBus &bus, int binding)
{
    return bus.bindings()
        .at(binding)
        .toObject()
        .value(QStringLiteral("shortcuts"))
        .toArray()
        .at(0)
        .toObject()
        .value(QStringLiteral("preferred_trigger"))
        .toString();
}

} // namespace

// The program's hotkey through the GlobalShortcuts portal (forced with GLIMRA_HOTKEY=portal on
// this X server), with the real portal frontend and the test backend that presses the key.
class TestPortalHotkey : public QObject {
    Q_OBJECT

private:
    QImage m_picture;
    std::unique_ptr<QWidget> m_backdrop;
    std::unique_ptr<TestSupport::ScopedHome> m_home;

    static QList<QPair<QString, QString>> on(const PortalBus &bus)
    {
        return {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address()},
                {QStringLiteral("GLIMRA_HOTKEY"), QStringLiteral("portal")}};
    }

private Q_SLOTS:
    void initTestCase() { m_backdrop.reset(Journey::showBackdrop(&m_picture)); }
    void init()
    {
        m_home = std::make_unique<TestSupport::ScopedHome>();
        Journey::writeSettings({});
    }
    void cleanup() { m_home.reset(); }

    void pressedShortcutCapturesAndAChangedKeyIsBoundAgain()
    {
        PortalBus bus;
        QVERIFY(bus.start());
        Program glimra(on(bus));
        QVERIFY(glimra.isReady());
        QVERIFY(bus.waitForBindings(1));
        QCOMPARE(boundTrigger(bus, 0), QStringLiteral("CTRL+SHIFT+Print"));

        QVERIFY(bus.press(QStringLiteral("capture")));
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(bus.press(QStringLiteral("capture"))); // released while the overlay is open
        QVERIFY(glimra.cancel());
        QVERIFY(!glimra.waitForOverlay(1000));

        // Read again at the end of each capture, as after the options dialog.
        Journey::writeSettings("Hotkey=120\nHotkeyMod=1\n"); // Alt+F9
        QVERIFY(bus.press(QStringLiteral("capture")));
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(glimra.cancel());
        QVERIFY(bus.waitForBindings(2));
        QCOMPARE(boundTrigger(bus, 1), QStringLiteral("ALT+F9"));
        QVERIFY(bus.press(QStringLiteral("capture")));
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(glimra.cancel());
    }

    void withoutThePortalThePopupNamesTheCommandOnce()
    {
        PortalBus bus;
        QVERIFY(bus.start(false));
        Program glimra(on(bus));
        QVERIFY(glimra.isReady());
        QVERIFY(Journey::waitForPopup(kNoHotkey));
        QTRY_VERIFY_WITH_TIMEOUT(!glimra.popupVisible(), 5000);

        QCOMPARE(glimra.runAnother({QStringLiteral("--capture")}), 0);
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(glimra.cancel());
        QTest::qWait(1000);
        QVERIFY(!glimra.popupVisible());
    }

    // The popup says what to do once, and the next start keeps quiet: with no portal, and with
    // one that leaves the key to the desktop's settings.
    void theHintIsSaidOnce_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<QString>("hint");
        QTest::newRow("no portal") << false << kNoHotkey;
        QTest::newRow("key left to the desktop")
            << true << QStringLiteral("Set the key in desktop settings");
    }

    void theHintIsSaidOnce()
    {
        QFETCH(bool, portal);
        QFETCH(QString, hint);
        PortalBus bus;
        QVERIFY(bus.start(portal));
        if (portal)
            bus.leaveKeysToDesktop();
        {
            Program glimra(on(bus));
            QVERIFY(glimra.isReady());
            QVERIFY(Journey::waitForPopup(hint));
        }
        Program glimra(on(bus));
        QVERIFY(glimra.isReady());
        QVERIFY(!Journey::waitForPopup(hint, 3000));
        QVERIFY(!glimra.popupVisible());
    }
};

QTEST_MAIN(TestPortalHotkey)
#include "tst_portalhotkey.moc"
