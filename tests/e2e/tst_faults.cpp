#include "e2e/journeyhelpers.h"
#include "e2e/stage.h"
#include "support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <QtTest>

#include <memory>

using Journey::clipboardText;
using Journey::Program;
using Journey::waitForPopup;

namespace {

const QString kBefore = QStringLiteral("clipboard before the capture");
const QString kFailed = QStringLiteral("Error: upload failed!");
const QString kCopied = QStringLiteral("Your link is copied to clipboard");
const QString kSaveFailed = QStringLiteral("Error: save failed!");
// In the photo-like half of the backdrop, clear of the popup and the tray.
// Inside the flat half, clear of the drawing menu that files without ShowMenuByDefault=false show.
const QRect kFlat(600, 620, 300, 200);
const QRect kPhoto(1100, 200, 400, 300);

// The settings file of the private home, byte for byte.
void writeRawSettings(const TestSupport::ScopedHome &home, const QByteArray &bytes)
{
    const QString path = home.settingsFile();
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(11);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// A small tmpfs at path, mounted with the options given; false when mounting is not permitted.
bool mountTmpfs(const QString &path, const QString &options)
{
    int exitCode = -1;
    TestSupport::run(QStringLiteral("mount"),
                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                      QStringLiteral("tmpfs"), path},
                     &exitCode);
    return exitCode == 0;
}

void unmount(const QString &path)
{
    TestSupport::run(QStringLiteral("umount"), {QStringLiteral("-l"), path});
}

// How many of the program's windows sit inside another window than the root: a tray host that
// embeds the icon adds one.
int nestedWindows(qint64 pid)
{
    const QStringList windows =
        QString::fromLatin1(TestSupport::run(QStringLiteral("xdotool"),
                                             {QStringLiteral("search"), QStringLiteral("--pid"),
                                              QString::number(pid)}))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    int nested = 0;
    for (const QString &window : windows) {
        const QByteArray tree = TestSupport::run(
            QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), window});
        const qsizetype at = tree.indexOf("Parent window id:");
        if (at >= 0 && !tree.mid(at, tree.indexOf('\n', at) - at).contains("(the root window)"))
            ++nested;
    }
    return nested;
}

bool trayIconEmbedded(qint64 pid, int alone, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (nestedWindows(pid) <= alone) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
    return true;
}

// Points the programs this test runs (xdotool, the program itself) at another X server for the
// lifetime of the object; this process keeps its own connection.
class ScopedDisplay {
public:
    explicit ScopedDisplay(const QString &display)
        : m_saved(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", display.toLatin1());
    }
    ~ScopedDisplay() { qputenv("DISPLAY", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

// The built program against broken settings files, disk faults and a desktop that changes under
// it: it keeps running, says what went wrong, and loses nothing it was given.
class TestFaults : public QObject {
    Q_OBJECT

private:
    Journey::Stage m_stage;

    QList<QPair<QString, QString>> environment() const
    {
        return m_stage.serviceEnvironment(
            {{QStringLiteral("GLIMRA_UPLOAD_STALL_SECONDS"), QStringLiteral("2")}});
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_stage.isReady()); }
    void init() { m_stage.reset(kBefore); }

    // A representative few of the broken files (the rest are read in-process by tst_settings):
    // each starts, captures and delivers or says why not, and the hotkey works again afterwards.
    void badSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("settings"); // SERVER and SHOTS are filled in
        QTest::addColumn<QString>("message");     // SHOTS is filled in
        const QByteArray quiet = "\n[General]\nCheckUpdates=false\nShowMenuByDefault=false\n";
        QTest::newRow("empty") << QByteArray() << kCopied;
        QTest::newRow("random bytes") << randomBytes(64 * 1024) << kCopied;
        QTest::newRow("truncated") << QByteArray("[General]\nDefaultUploader=Save to fi")
                                   << QStringLiteral("Choose directory in options.");
        QTest::newRow("30 MB, any uploader text")
            << QByteArray("[General]\nDefaultUploader=Upload to \xff\xfe nowhere\n")
                   .append(QByteArray(30 * 1024 * 1024, 'x'))
                   .append(quiet)
            << QStringLiteral("Choose directory in options.");
        QTest::newRow("wrong types, huge and negative numbers")
            << QByteArray("[General]\nDefaultUploader=Upload to custom "
                          "server\nCustomServerUrl=SERVER/glimra/\n"
                          "CustomServerQuality=-40\nSaveToFileQuality=@Variant(garbage)\n"
                          "FavLineSize=2147483647\nFavTextSize=-99999\nFavColor=no colour at all\n"
                          "ShowMenuByDefault=maybe\nCheckUpdates=false\n")
            << kCopied;
        QTest::newRow("save path with spaces, accents, markup")
            << QByteArray("[General]\nDefaultUploader=Save to "
                          "file\nSaveToFilePath=\"SHOTS\"\nSaveToFileQuality=400\n"
                          "CheckUpdates=false\nShowMenuByDefault=false\n")
            << QStringLiteral("Saved to SHOTS/1.png");
        QTest::newRow("custom server address not a URL")
            << "[General]\nDefaultUploader=Upload to custom server\nCustomServerUrl=::not a "
               "url::\n" +
                   quiet
            << kFailed;
        QTest::newRow("custom server address empty")
            << "[General]\nDefaultUploader=Upload to custom server\nCustomServerUrl=\n" + quiet
            << kFailed;
    }

    void badSettingsFile()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        QTemporaryDir root;
        const QString shots = root.filePath(QStringLiteral("my shots é <b>bold</b> &amp;"));
        settings.replace("SERVER", m_stage.server().baseUrl().toUtf8());
        settings.replace("SHOTS", shots.toUtf8());
        message.replace(QStringLiteral("SHOTS"), shots);
        writeRawSettings(m_stage.home(), settings);

        Program glimra(environment());
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(kFlat));
        const bool popup = waitForPopup(message, 10000);
        if (message == kCopied) {
            QTRY_COMPARE(m_stage.server().requests().size(), 1);
            QCOMPARE(clipboardText("clipboard"),
                     m_stage.server().requests().first().value("link").toString());
        } else {
            QCOMPARE(clipboardText("clipboard"), kBefore);
        }
        if (message.startsWith(QLatin1String("Saved to ")))
            QVERIFY(QFile::exists(shots + QStringLiteral("/1.png")));
        QVERIFY2(popup, qPrintable(message));
        QVERIFY(glimra.nothingStaged());
        QVERIFY(glimra.startCapture());
        QVERIFY(glimra.cancel());
    }

    // A full file system: the save fails, no broken file is left, and once there is room again the
    // next capture is saved under the first number. A read-only one fails just as clearly.
    void fullAndReadOnlyFileSystems()
    {
        QTemporaryDir root;
        const QString full = root.filePath(QStringLiteral("full"));
        const QString readOnly = root.filePath(QStringLiteral("read-only"));
        QVERIFY(QDir().mkpath(full) && QDir().mkpath(readOnly));
        if (!mountTmpfs(full, QStringLiteral("size=256k")))
            QSKIP("mounting a tmpfs is not permitted here");
        const auto unmountBoth = qScopeGuard([&] {
            unmount(full);
            unmount(readOnly);
        });
        QVERIFY(mountTmpfs(readOnly, QStringLiteral("ro,size=64k")));
        {
            QFile filler(full + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        }
        {
            Journey::writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + full.toUtf8() +
                                   "\n");
            Program glimra(environment());
            QVERIFY(glimra.isReady());
            QVERIFY(glimra.capture(kPhoto));
            QVERIFY(waitForPopup(kSaveFailed, 10000));
            QCOMPARE(QDir(full).entryList(QDir::Files), QStringList{"filler"});

            QVERIFY(QFile::remove(full + QStringLiteral("/filler")));
            QVERIFY(glimra.capture(kFlat));
            QVERIFY(waitForPopup(QStringLiteral("Saved to ") + full + QStringLiteral("/1.png")));
        }
        Journey::writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + readOnly.toUtf8() +
                               "\n");
        Program glimra(environment());
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(kFlat));
        QVERIFY(waitForPopup(kSaveFailed, 10000));
        QVERIFY(QDir(readOnly).isEmpty());
        QCOMPARE(clipboardText("clipboard"), kBefore);
    }

    // A save folder removed between two captures is made again; the numbering starts afresh.
    void saveFolderVanishes()
    {
        QTemporaryDir root;
        const QString shots = root.filePath(QStringLiteral("shots"));
        Journey::writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + shots.toUtf8() +
                               "\n");
        Program glimra(environment());
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(kFlat));
        QVERIFY(waitForPopup(QStringLiteral("Saved to ") + shots + QStringLiteral("/1.png")));
        QVERIFY(QDir(shots).removeRecursively());
        QVERIFY(glimra.capture(kFlat));
        QVERIFY(waitForPopup(QStringLiteral("Saved to ") + shots + QStringLiteral("/1.png")));
        QVERIFY(QFile::exists(shots + QStringLiteral("/1.png")));
    }

    // No tray host when the program starts: the hotkey works all the same. A tray host started
    // later embeds the icon; after it is killed the program runs on, and a new one embeds the icon
    // again.
    void trayHostComesAndGoes()
    {
        TestSupport::PrivateDisplay display({"-screen", "0", "1920x1080x24"});
        if (display.name().isEmpty())
            QSKIP("no private X server");
        ScopedDisplay onPrivate(display.name());
        Program glimra(environment());
        QVERIFY(glimra.isReady());
        const int alone = nestedWindows(glimra.pid());
        QVERIFY(glimra.startCapture());
        QVERIFY(glimra.cancel());

        for (int host = 0; host < 2; ++host) {
            QProcess tray;
            tray.start(QStringLiteral("trayer"),
                       {"--edge", "top", "--align", "right", "--SetDockType", "true",
                        "--transparent", "false"});
            QVERIFY(tray.waitForStarted());
            QVERIFY2(trayIconEmbedded(glimra.pid(), alone, 5000),
                     qPrintable(QString::number(host)));
            tray.kill();
            tray.waitForFinished();
            QVERIFY(glimra.startCapture());
            QVERIFY(glimra.cancel());
        }
    }

    // The X server going away ends the program without a crash, and its single-instance guard goes
    // with it: a new copy starts.
    void xServerGoesAway()
    {
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        auto env = environment();
        env.append({QStringLiteral("XDG_RUNTIME_DIR"), runtime.path()});
        auto display = std::make_unique<TestSupport::PrivateDisplay>(
            QStringList{"-screen", "0", "1920x1080x24"});
        if (display->name().isEmpty())
            QSKIP("no private X server");
        {
            ScopedDisplay onPrivate(display->name());
            Program glimra(env);
            QVERIFY(glimra.isReady());
            display.reset();
            int exitCode = -1;
            QVERIFY(glimra.waitForExit(10000, &exitCode));
            QVERIFY2(exitCode >= 0 && exitCode <= 1, qPrintable(QString::number(exitCode)));
        }
        Program again(env);
        QVERIFY(again.isReady());
    }
};

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
