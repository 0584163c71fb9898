/*
 * Starts the built program with and without --capture and checks which running copy opens the
 * overlay, and how its socket in the runtime folder behaves. Each test gets a new home whose
 * settings save captures into one shared folder, and compares the saved file with the backdrop's
 * known pixels. Commands go through runAnother(), which gives the second start the same
 * environment and so the same socket.
 */
#include "e2e/journeyhelpers.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QtTest>
#include <QWidget>

#include <memory>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

using Journey::Program;

namespace {

// Covers x 100 to 399 and y 100 to 299, since QRect's far corner is inclusive.
const QRect kSelection(100, 100, 300, 200);
const QStringList kCapture = {QStringLiteral("--capture")};

QString socketIn(const Program &program)
{
    return program.runtimeDirectory() + QStringLiteral("/glimra.socket");
}

} // namespace

// `glimra --capture` driving the program on the X server, as a desktop's key binding would.
class TestCaptureCommand : public QObject {
    Q_OBJECT

private:
    QImage m_picture;
    std::unique_ptr<QWidget> m_backdrop;
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    QTemporaryDir m_shots;

    // Return on the selection; true once the file the capture saved shows the backdrop's pixels.
    bool sendAndCheck(Program &program, const QString &name)
    {
        if (!program.selectAndSend(kSelection) || !program.waitForOverlayGone())
            return false;
        // Polls for up to 5 seconds. A file that never comes loads as a null image, which differs
        // from the copied picture, so the result is false.
        const QString path = m_shots.filePath(name);
        QDeadlineTimer deadline(5000);
        while (!QFile::exists(path) && !deadline.hasExpired())
            QTest::qWait(30);
        // The file can exist before all of it is written, so give the writer a moment.
        QTest::qWait(100);
        // QImage equality also compares the format, hence the conversion.
        return QImage(path).convertToFormat(QImage::Format_RGB32) == m_picture.copy(kSelection);
    }

private Q_SLOTS:
    void initTestCase() { m_backdrop.reset(Journey::showBackdrop(&m_picture)); }

    void init()
    {
        // Has to come first, as writeSettings() writes into the home that is current.
        m_home = std::make_unique<TestSupport::ScopedHome>();
        Journey::writeSettings(
            "DefaultUploader=Save to file\nSaveToFilePath=" + m_shots.path().toUtf8() + "\n");
        // Empties the folder but keeps its path. A 1.png left by an earlier test would otherwise
        // end the wait in sendAndCheck() at once.
        QDir(m_shots.path()).removeRecursively();
        QDir().mkpath(m_shots.path());
    }

    void cleanup() { m_home.reset(); }

    void runningCopyCapturesWithoutTheMessage()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        QElapsedTimer took;
        took.start();
        QCOMPARE(glimra.runAnother(kCapture), 0);
        QVERIFY2(took.elapsed() < 3000, qPrintable(QString::number(took.elapsed())));
        // An empty result means that no window with this title came up within 300 ms.
        QVERIFY(TestSupport::waitForWindow(QStringLiteral("^Glimra 2$"), 300).isEmpty());
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(sendAndCheck(glimra, QStringLiteral("1.png")));

        // The hotkey is armed again, and so is the command.
        QVERIFY(glimra.startCapture());
        QVERIFY(glimra.cancel());
        QCOMPARE(glimra.runAnother(kCapture), 0);
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(glimra.cancel());
    }

    void secondCommandWhileCapturingDoesNothing()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        QCOMPARE(glimra.runAnother(kCapture), 0);
        QVERIFY(glimra.waitForOverlay());
        // Exit code 0 here too: a command that finds a capture under way still counts as
        // successful.
        QCOMPARE(glimra.runAnother(kCapture), 0);
        QCOMPARE(glimra.runAnother(kCapture), 0);
        QVERIFY(glimra.cancel());
        // A request kept for later would open the overlay again now.
        QVERIFY(!glimra.waitForOverlay(1500));
    }

    void withoutACopyTheCommandStartsOneThatCaptures()
    {
        Program glimra({}, kCapture);
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(sendAndCheck(glimra, QStringLiteral("1.png")));
        // It stays running as the copy later commands reach.
        QCOMPARE(glimra.runAnother(kCapture), 0);
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(glimra.cancel());
    }

    void socketIsPrivate()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        // lstat() does not follow links, so a symbolic link to a socket would fail the S_ISSOCK
        // check.
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(socketIn(glimra)).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        QCOMPARE(info.st_uid, ::geteuid());
        // 077 keeps the group and other bits: 0600 gives 0, while 0644 would give 044.
        QCOMPARE(info.st_mode & 077, 0u);
        QCOMPARE(::stat(QFile::encodeName(glimra.runtimeDirectory()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, 0u);

        // Ended as the session ends, it takes its socket with it.
        const QString path = socketIn(glimra);
        QVERIFY(QProcess::execute(QStringLiteral("kill"), {QString::number(glimra.pid())}) == 0);
        int code = -1;
        QVERIFY(glimra.waitForExit(5000, &code));
        // waitForExit() reports -1 for a death by signal, so 0 shows that the program handled
        // kill's SIGTERM and ended by itself.
        QCOMPARE(code, 0);
        QVERIFY(!QFileInfo::exists(path));
    }

    void staleSocketOfACrashedCopyDoesNotBlock()
    {
        // Declared outside the inner block so that the folder, with the socket in it, outlives the
        // first program and serves the second.
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QList<QPair<QString, QString>> environment = {
            {QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()}};
        {
            Program crashed(environment);
            QVERIFY(crashed.isReady());
            ::kill(pid_t(crashed.pid()), SIGKILL);
            int code = 0;
            QVERIFY(crashed.waitForExit(5000, &code));
        }
        // Without the leftover socket the rest of the test would prove nothing.
        QVERIFY(QFileInfo::exists(runtime.filePath(QStringLiteral("glimra.socket"))));
        Program glimra(environment, kCapture);
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(glimra.cancel());
        // The new copy must also listen at the path the old socket occupied, or this command could
        // not reach it.
        QCOMPARE(glimra.runAnother(kCapture), 0);
        QVERIFY(glimra.waitForOverlay());
        QVERIFY(glimra.cancel());
    }
};

QTEST_MAIN(TestCaptureCommand)
#include "tst_capturecommand.moc"
