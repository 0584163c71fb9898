/*
 * Starts the built program as separate processes to check that one copy runs at a time, that a
 * killed copy does not block the next, and that a termination signal ends it cleanly. The
 * processes share one private runtime directory and one private home, so they meet each other but
 * not a copy running on the desktop.
 */
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// The built program, started as a user would start it.
class TestStartup : public QObject {
    Q_OBJECT

private:
    // Passed to each process as XDG_RUNTIME_DIR; it has to be the same for all of them, or the
    // second copy would not find the first.
    QTemporaryDir m_runtime;
    TestSupport::ScopedHome m_home;

    void start(QProcess &process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        process.setProcessEnvironment(env);
        // The program's output goes straight to the output of the test, where it can be read
        // beside a failure.
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(TestSupport::glimraBinary(), {});
        QVERIFY(process.waitForStarted());
    }

    static void stop(QProcess &process)
    {
        process.terminate();
        // Asks politely first and kills after five seconds, so no process outlives its QProcess
        // object.
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished();
        }
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_home.writeSettings("CheckUpdates=false\n")); }

    void secondCopyIsRefusedAndKilledCopyReleasesTheGuard()
    {
        QProcess first;
        start(first);
        QTest::qWait(1000);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        start(second);
        const QString box = TestSupport::waitForWindow(QStringLiteral("^Glimra 2$"));
        QVERIFY2(!box.isEmpty(), "the second copy shows no message");
        // The key press goes to the window with the focus, so the box must have it before Return
        // is sent.
        TestSupport::xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), box});
        TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.state(), QProcess::Running);

        ::kill(pid_t(first.processId()), SIGKILL);
        // SIGKILL leaves the program no chance to clean up, so the guard has to come free through
        // the end of the process alone.
        QVERIFY(first.waitForFinished(5000));

        QProcess third;
        start(third);
        QTest::qWait(1500);
        QCOMPARE(third.state(), QProcess::Running);
        QVERIFY(TestSupport::waitForWindow(QStringLiteral("^Glimra 2$"), 200).isEmpty());
        stop(third);
    }

    void terminationSignalEndsLikeExit()
    {
        QProcess program;
        start(program);
        QTest::qWait(1000);
        QCOMPARE(program.state(), QProcess::Running);
        program.terminate(); // SIGTERM, as at the end of a session
        QVERIFY(program.waitForFinished(5000));
        // A process that dies from the signal itself is reported as a crash, so NormalExit shows
        // that the program handled it and left its loop.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
