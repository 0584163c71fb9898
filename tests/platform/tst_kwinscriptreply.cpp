/*
 * Starts a private dbus-daemon and opens three connections to it from this one process: the
 * program that exports a KWinScriptReply, the KWin it expects, and a stranger. Calls to answer()
 * then travel over a real bus, so the object sees each caller's own unique name. The refused calls
 * run before the accepted one, because the case also checks that a refusal leaves the reply open.
 * The daemon's address has to be read before the first connection is made.
 */
#include "platform/wayland/kwinscriptreply.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QProcess>
#include <QtTest>

// The receiving end of the program's KWin script on a private bus: only KWin's connection, and
// only with the awaited request's token, gets an answer in; the first answer stays.
class TestKWinScriptReply : public QObject {
    Q_OBJECT

private:
    QProcess m_bus;
    QString m_address;

    QDBusConnection connect(const QString &name)
    {
        // Qt keeps a connection under its name for the whole process, so the three names must
        // differ, and cleanupTestCase() has to list the same ones.
        return QDBusConnection::connectToBus(m_address, name);
    }

    // Calls answer() on program's object from another connection; the error's name, empty if taken.
    static QString call(const QDBusConnection &from, const QDBusConnection &program,
                        const QString &request, const QString &text)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(
            program.baseService(), KWinScriptReply::kPath,
            QStringLiteral("org.glimra.KWinScriptReply"), QStringLiteral("answer"));
        message << request << text;
        // The call's own limit of 5000 ms ends before the 6000 ms wait below, so an object that
        // stays silent shows up as a D-Bus error name rather than as "no reply".
        QDBusPendingCall pending = from.asyncCall(message, 5000);
        // The object lives in this thread: wait in its event loop.
        if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 6000))
            return QStringLiteral("no reply");
        return pending.isError() ? pending.error().name() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // With --nofork the daemon stays this process's child, so terminate() can reach it;
        // --print-address makes it write its address to the output read below.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"),
                     QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
        QVERIFY(m_bus.waitForReadyRead(5000));
        m_address = QString::fromUtf8(m_bus.readLine().trimmed());
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        for (const char *name : {"program", "kwin", "other"})
            QDBusConnection::disconnectFromBus(QLatin1String(name));
        m_bus.terminate();
        m_bus.waitForFinished();
    }

    void takesOnlyKWinsAnswerToTheRequest()
    {
        QDBusConnection program = connect(QStringLiteral("program"));
        QDBusConnection kwin = connect(QStringLiteral("kwin"));
        QDBusConnection other = connect(QStringLiteral("other"));
        QVERIFY(program.isConnected() && kwin.isConnected() && other.isConnected());
        KWinScriptReply reply(kwin.baseService(), QStringLiteral("5f3a"));
        QSignalSpy answered(&reply, &KWinScriptReply::answered);
        QVERIFY(program.registerObject(KWinScriptReply::kPath, &reply,
                                       QDBusConnection::ExportAllSlots));
        const QString denied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");

        QCOMPARE(call(other, program, QStringLiteral("5f3a"), QStringLiteral("forged")), denied);
        QCOMPARE(call(kwin, program, QStringLiteral("0000"), QStringLiteral("stale")), denied);
        // Sender and token are both right here, so the refusal must come from the text: 1 << 21 is
        // 2097152 characters.
        QCOMPARE(call(kwin, program, QStringLiteral("5f3a"), QString(1 << 21, u'x')), denied);
        QVERIFY(!reply.isAnswered());
        QCOMPARE(answered.count(), 0);

        QCOMPARE(call(kwin, program, QStringLiteral("5f3a"), QStringLiteral(R"({"windows":[]})")),
                 QString());
        QVERIFY(reply.isAnswered());
        QCOMPARE(answered.count(), 1);
        // The same sender and token were accepted a moment ago; the earlier answer is what makes
        // this one fail, and text() must still hold the first.
        QCOMPARE(call(kwin, program, QStringLiteral("5f3a"), QStringLiteral("second")), denied);
        QCOMPARE(reply.text(), QByteArray(R"({"windows":[]})"));
        program.unregisterObject(KWinScriptReply::kPath);
    }
};

QTEST_GUILESS_MAIN(TestKWinScriptReply)

#include "tst_kwinscriptreply.moc"
