#include "platform/desktopnotice.h"
#include "support/notificationserver.h"
#include "support/portalbus.h"

#include <QtTest>

namespace {

const QString kTitle = QStringLiteral("Glimra");

std::unique_ptr<DesktopNotice> makeNotice()
{
    return DesktopNotice::create(kTitle, QStringLiteral("example.test"));
}

} // namespace

// The desktop's notifications, as a stand-in service on a private bus sees the calls.
class TestDesktopNotice : public QObject {
    Q_OBJECT

public:
    explicit TestDesktopNotice(PortalBus *bus)
        : m_bus(bus)
    {
    }

private:
    PortalBus *m_bus;

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_bus->isReady()); }

    void noServiceNoNotice() { QVERIFY(!makeNotice()); }

    // Texts said before the desktop answered the first are merged into the latest, a close
    // between them included; the one notification carries them, and goes with the close.
    void textsInQuickSuccessionKeepOneNotification()
    {
        NotificationServer server(m_bus->address(), {});
        QVERIFY(server.isServing());
        const std::unique_ptr<DesktopNotice> notice = makeNotice();
        QVERIFY(notice);
        notice->show(kTitle, QStringLiteral("Preparing..."));
        notice->show(kTitle, QStringLiteral("Uploading"));
        notice->close();
        notice->show(kTitle, QStringLiteral("Saved to /tmp/a&b <c>.png"));
        QTRY_COMPARE(server.notices().size(), 2);
        QTest::qWait(200);
        const QList<NotificationServer::Notice> notices = server.notices();
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0].replaces, 0u);
        QCOMPARE(notices[0].summary, kTitle);
        QCOMPARE(notices[0].body, QStringLiteral("Preparing..."));
        QCOMPARE(notices[0].hints.value(QStringLiteral("transient")), QVariant(true));
        QCOMPARE(notices[0].hints.value(QStringLiteral("desktop-entry")),
                 QVariant(QStringLiteral("example.test")));
        QCOMPARE(notices[1].replaces, notices[0].id);
        QCOMPARE(notices[1].body, QStringLiteral("Saved to /tmp/a&b <c>.png"));
        QCOMPARE(server.shown(), QList<uint>{notices[0].id});

        notice->close();
        QTRY_VERIFY(server.shown().isEmpty());
        notice->show(kTitle, QStringLiteral("Again"));
        QTRY_COMPARE(server.notices().size(), 3);
        QCOMPARE(server.notices()[2].replaces, 0u);
        QCOMPARE(server.shown().size(), 1);
    }

    // A close that comes before the desktop has answered still takes the notification away.
    void closeBeforeTheAnswer()
    {
        NotificationServer server(m_bus->address(), {});
        const std::unique_ptr<DesktopNotice> notice = makeNotice();
        QVERIFY(notice);
        notice->show(kTitle, QStringLiteral("Preparing..."));
        notice->close();
        QTRY_COMPARE(server.closed().size(), 1);
        QCOMPARE(server.notices().size(), 1);
        QVERIFY(server.shown().isEmpty());
    }

    // A click on the notification comes through its default action (without one, GNOME would
    // start the program's desktop entry again); a click on another notification does not.
    void aClickOnItComesAsClicked()
    {
        NotificationServer server(m_bus->address(), {});
        const std::unique_ptr<DesktopNotice> notice = makeNotice();
        QVERIFY(notice);
        QSignalSpy clicked(notice.get(), &DesktopNotice::clicked);
        notice->show(kTitle, QStringLiteral("Saved"));
        QTRY_COMPARE(server.notices().size(), 1);
        const NotificationServer::Notice shown = server.notices().constFirst();
        QCOMPARE(shown.actions.value(0), QStringLiteral("default"));
        server.click(shown.id + 1);
        server.click(shown.id);
        QTRY_COMPARE(clicked.count(), 1);
        QTest::qWait(100);
        QCOMPARE(clicked.count(), 1);
    }

    // Where the desktop reads bodies as markup, the text still shows as it is.
    void markupDesktopsGetEscapedText()
    {
        NotificationServer server(m_bus->address(), {QStringLiteral("body-markup")});
        const std::unique_ptr<DesktopNotice> notice = makeNotice();
        QVERIFY(notice);
        notice->show(kTitle, QStringLiteral("Saved to /tmp/a&b <i>.png"));
        QTRY_COMPARE(server.notices().size(), 1);
        QCOMPARE(server.notices()[0].body, QStringLiteral("Saved to /tmp/a&amp;b &lt;i&gt;.png"));
    }
};

int main(int argc, char **argv)
{
    PortalBus bus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    QCoreApplication app(argc, argv);
    bus.start(false);
    TestDesktopNotice test(&bus);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_desktopnotice.moc"
