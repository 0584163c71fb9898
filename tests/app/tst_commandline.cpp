/*
 * Keeps one copy of the program running throughout and starts a short-lived second one for each
 * data row, with that row's arguments and DISPLAY. Both get the same runtime directory, so a
 * second copy that went on too far would meet the first. A row passes when stdout, stderr and exit
 * code fit, no window with the program's title is up and the first copy still runs. initTestCase()
 * starts that copy and cleanupTestCase() ends it.
 */
#include "support/testsupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The built program's answers to its command line, and to a start without a display: printed
// texts and exit codes, never Qt's abort, a second copy's box or a tray icon.
class TestCommandLine : public QObject {
    Q_OBJECT

private:
    // Declared ahead of m_first, so destroyed after it: QProcess kills a copy still running before
    // its runtime directory goes.
    QTemporaryDir m_runtime;
    TestSupport::ScopedHome m_home;
    QProcess m_first; // a copy already running: a start that went too far shows the second's box

    // The -1 stands for a run that timed out or crashed; no row expects it, so such a run fails.
    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Runs the program; display is the DISPLAY to give it, empty for none at all.
    Result runProgram(const QStringList &arguments, const QString &display) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Without this a Wayland session could give the program a display in the rows that want
        // none.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // An empty display leaves the variable unset rather than blank, which is the case the
        // "DISPLAY is not set" row asks for.
        env.remove(QStringLiteral("DISPLAY"));
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(TestSupport::glimraBinary(), arguments);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        Result result;
        // exitCode() means nothing after a crash, so an abort becomes -1 and cannot pass for the 1
        // of a refused start.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
        result.err = QString::fromLocal8Bit(process.readAllStandardError());
        return result;
    }

    // An X display name that no server answers.
    static QString deadDisplay()
    {
        // An X server on display :n listens at the socket file Xn here, so the first number
        // without a file is taken as free: with X600 present and X601 absent the answer is ":601".
        for (int n = 600; n < 700; ++n) {
            if (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)))
                return QStringLiteral(":%1").arg(n);
        }
        return QStringLiteral(":699");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.writeSettings("CheckUpdates=false\n"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_first.setProcessEnvironment(env);
        m_first.setProcessChannelMode(QProcess::ForwardedChannels);
        m_first.start(TestSupport::glimraBinary(), {});
        QVERIFY(m_first.waitForStarted());
        // waitForStarted() only tells that the process was launched; the second lets it settle or
        // quit, and the state check then catches an early exit.
        QTest::qWait(1000);
        QCOMPARE(m_first.state(), QProcess::Running);
    }

    void cleanupTestCase()
    {
        // On Unix this is SIGTERM, so the exit code 0 below holds only if the program handles the
        // signal and quits by itself.
        m_first.terminate();
        QVERIFY(m_first.waitForFinished(5000));
        QCOMPARE(m_first.exitCode(), 0);
    }

    void answers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("display"); // "dead": a display nobody answers
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // patterns the output must match
        QTest::addColumn<QString>("err");

        // Without the multiline option ^ and $ bind to the whole output, not to one line, so extra
        // lines before or after the version fail.
        const QString version = QStringLiteral("^glimra %1\n$").arg(QStringLiteral(GLIMRA_VERSION));
        const QString usage = QStringLiteral("^Usage: glimra \\[options\\]\n.*-v, --version");
        const QString nothing = QStringLiteral("^$");
        QTest::newRow("--version") << QStringList{"--version"} << "" << 0 << version << nothing;
        QTest::newRow("-v") << QStringList{"-v"} << "" << 0 << version << nothing;
        QTest::newRow("--help") << QStringList{"--help"} << "" << 0 << usage << nothing;
        QTest::newRow("-h") << QStringList{"-h"} << "" << 0 << usage << nothing;
        QTest::newRow("--help-all lists Qt's options")
            << QStringList{"--help-all"} << "" << 0 << usage + ".*--platform <name>" << nothing;
        QTest::newRow("Qt's own options pass")
            << QStringList{"-platform", "offscreen", "--version"} << "" << 0 << version << nothing;
        QTest::newRow("unknown long option")
            << QStringList{"--frobnicate"} << "" << 1 << nothing
            << "^glimra: Unknown option 'frobnicate'.\nRun 'glimra --help' to see the options.\n$";
        QTest::newRow("unknown short option")
            << QStringList{"-x"} << "" << 1 << nothing << "^glimra: Unknown option 'x'.\n";
        QTest::newRow("unknown option beside a good one")
            << QStringList{"--version", "--frobnicate"} << "" << 1 << nothing << "'frobnicate'";
        QTest::newRow("option value missing")
            << QStringList{"-platform"} << "" << 1 << nothing << "^glimra: Missing value after";
        QTest::newRow("stray argument") << QStringList{"shot.png"} << "" << 1 << nothing
                                        << "^glimra: Unexpected argument 'shot.png'.\n";
        QTest::newRow("unknown option on a display")
            << QStringList{"--frobnicate"} << "live" << 1 << nothing << "'frobnicate'";
        QTest::newRow("no display at all")
            << QStringList{} << "" << 1 << nothing
            << "^glimra: cannot connect to a display: DISPLAY is not set.\n$";
        // deadDisplay() picks the number at run time, so the pattern takes any digits.
        QTest::newRow("a display nobody answers")
            << QStringList{} << "dead" << 1 << nothing
            << "^glimra: cannot connect to the display :[0-9]+.\n$";
    }

    void answers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, display);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);

        if (display == QLatin1String("dead"))
            display = deadDisplay();
        else if (display == QLatin1String("live"))
            display = qEnvironmentVariable("DISPLAY");
        const Result result = runProgram(arguments, display);
        const QRegularExpression::PatternOptions dotAll =
            QRegularExpression::DotMatchesEverythingOption;
        // The texts are checked before the exit code, so a failing row shows what the program
        // printed.
        QVERIFY2(QRegularExpression(out, dotAll).match(result.out).hasMatch(),
                 qPrintable(result.out));
        QVERIFY2(QRegularExpression(err, dotAll).match(result.err).hasMatch(),
                 qPrintable(result.err));
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY(TestSupport::waitForWindow(QStringLiteral("^Glimra 2$"), 300).isEmpty());
        QCOMPARE(m_first.state(), QProcess::Running);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
