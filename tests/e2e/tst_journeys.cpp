/*
 * Drives the built program through whole captures and checks what reaches the outside: saved
 * files, the request a server received, both clipboards and the popup. Before a test runs, one
 * shared stage is reset and the clipboards get a known text; the test then writes its settings,
 * starts its own program and captures areas of a known picture. Results are compared with the same
 * area cut from that picture, exactly for PNG and within a tolerance for JPEG. Waiting checks come
 * before plain ones, because the program works in another process.
 */
#include "delivery/customserveruploader.h"
#include "e2e/journeyhelpers.h"
#include "e2e/stage.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QtTest>

using Journey::clipboardText;
using Journey::Program;
using Journey::waitForPopup;
using Journey::writeSettings;

namespace {

// Put on both clipboards before each test, so finding it afterwards shows that the program left
// them alone.
const QString kBefore = QStringLiteral("clipboard before the capture");
const QString kFailed = QStringLiteral("Error: upload failed!");
const QString kCopied = QStringLiteral("Your link is copied to clipboard");
// Inside the flat and the photo-like half of the backdrop, clear of the popup and the tray.
const QRect kFlat(100, 100, 300, 200);
// Differs from kFlat in place and size, so a third capture that delivered the first one's image
// again would fail the comparison.
const QRect kFlatOther(30, 280, 500, 300);
const QRect kPhoto(1100, 200, 400, 300);

// Memory the program shares with the X server, in MiB: the grab's segment and the overlay's window
// buffer, each about a screenful.
double sharedMemoryMib(qint64 pid)
{
    // Files in /proc report a size of 0, so the text is read in one go below instead of looping
    // until the end of the file.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    // A real total is 0 or more, so -1 stands apart from a process without shared mappings.
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    qulonglong bytes = 0;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // The second field holds the permissions; "rw-s" is a readable, writable, shared mapping,
        // while private ones end in "p". The empty piece after the last newline has a single field
        // and is dropped by the size check.
        if (fields.size() < 2 || fields.at(1) != "rw-s")
            continue;
        // The first field is "start-end" in hexadecimal. A range 0x7e9000 long is 8294400 bytes,
        // one 1920x1080 screenful at 4 bytes a pixel, and adds about 7.9 MiB.
        const QList<QByteArray> range = fields.at(0).split('-');
        bytes += range.value(1).toULongLong(nullptr, 16) - range.value(0).toULongLong(nullptr, 16);
    }
    return bytes / (1024.0 * 1024.0);
}

} // namespace

class TestJourneys : public QObject {
    Q_OBJECT

private:
    Journey::Stage m_stage;

    // The image a server stored for the only upload, with the request it came in.
    QImage onlyUpload(QJsonObject *request)
    {
        // On failure QTRY_COMPARE executes a bare return, which a function returning a QImage
        // can't contain; the lambda gives it a void scope. It leaves only the lambda, so the lines
        // below still run after a timeout, and value(0) then yields an empty object where first()
        // would not be allowed.
        [&] {
            QTRY_COMPARE(m_stage.server().requests().size(), 1);
        }();
        *request = m_stage.server().requests().value(0);
        return QImage(m_stage.server().storedFile(request->value("stored").toString()));
    }

private Q_SLOTS:
    // When this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(m_stage.isReady()); }
    // Runs before every test function and again before each data row, so the rows of
    // failuresSayWhatWentWrong don't see each other's requests or clipboards.
    void init()
    {
        m_stage.reset();
        Journey::setClipboards(kBefore);
    }

    void saveToFileNumbersEachCapture()
    {
        QTemporaryDir shots;
        // Only the temporary directory exists at this point; the program has to create the folder
        // itself, and its name has a space in it.
        const QString directory = shots.filePath(QStringLiteral("new folder"));
        writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + directory.toUtf8() +
                      "\nSaveToFileQuality=90\n");
        Program glimra;
        QVERIFY(glimra.isReady());
        // One count runs through both formats: the photo-like capture takes number 2 as a .jpg,
        // and the next flat one goes on with 3, not 2.
        const QList<QPair<QRect, QString>> captures = {
            {kFlat, "1.png"}, {kPhoto, "2.jpg"}, {kFlatOther, "3.png"}};
        for (const auto &[selection, name] : captures) {
            QVERIFY(glimra.capture(selection));
            const QString path = directory + QLatin1Char('/') + name;
            QVERIFY2(waitForPopup(QStringLiteral("Saved to ") + path), qPrintable(path));
            // Started once the popup has been seen, so the time spent checking the image below
            // counts towards how long the popup stayed.
            QElapsedTimer shown;
            shown.start();
            const QImage saved(path);
            const QImage expected = m_stage.picture().copy(selection);
            if (name.endsWith(QLatin1String(".png"))) {
                // The flat area must be stored with a palette. Comparing images also compares
                // their formats, hence the conversion before the exact check.
                QCOMPARE(saved.format(), QImage::Format_Indexed8);
                QCOMPARE(saved.convertToFormat(QImage::Format_RGB32), expected);
            } else {
                QCOMPARE(saved.size(), expected.size());
                QVERIFY(Journey::meanDifference(saved, expected) < 3.0);
            }
            QTRY_VERIFY_WITH_TIMEOUT(!glimra.popupVisible(), 4000);
            // The popup has to remain readable for more than 1.2 s; the wait above sets the upper
            // limit.
            QVERIFY2(shown.elapsed() > 1200, qPrintable(QString::number(shown.elapsed())));
        }
        // entryList sorts by name, and the whole list must match, so an extra visible file left by
        // a capture fails here too.
        QCOMPARE(QDir(directory).entryList(QDir::Files), QStringList({"1.png", "2.jpg", "3.png"}));
        QCOMPARE(clipboardText("clipboard"), kBefore);
    }

    // The popup of the last capture, still showing when the next begins, would lie over its
    // overlay: it goes.
    void nextCaptureTakesThePopupAway()
    {
        QTemporaryDir shots;
        writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + shots.path().toUtf8() +
                      "\n");
        Program glimra;
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(kFlat));
        QVERIFY(
            waitForPopup(QStringLiteral("Saved to ") + shots.filePath(QStringLiteral("1.png"))));
        QVERIFY(glimra.startCapture());
        // Shorter than the 1200 ms that saveToFileNumbersEachCapture requires a popup to last, so
        // one merely left to expire has little room to pass.
        QTRY_VERIFY_WITH_TIMEOUT(!glimra.popupVisible(), 1000);
        QVERIFY(glimra.cancel());
    }

    // What makes the next capture fast is kept a while (3 s here) after the last one, and then all
    // of it goes at once. A whole-screen selection is the grabbed image itself, which the overlay
    // once held as its result until it went: the shared memory then stayed another keep time.
    void captureMemoryGoesAKeepTimeAfterTheCapture()
    {
        QTemporaryDir shots;
        writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + shots.path().toUtf8() +
                      "\n");
        Program glimra({{QStringLiteral("GLIMRA_KEEP_SECONDS"), QStringLiteral("3")}});
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(m_stage.picture().rect()));
        QElapsedTimer sinceCapture;
        sinceCapture.start();
        QVERIFY(
            waitForPopup(QStringLiteral("Saved to ") + shots.filePath(QStringLiteral("1.png"))));
        // One 1920x1080 screenful is about 7.9 MiB, so at that size more than 8 means that both
        // the grab and the window buffer are still held.
        QVERIFY2(sharedMemoryMib(glimra.pid()) > 8, "kept for the next capture");
        // The wait is far longer than the keep time on purpose: memory released late still ends
        // it, and the check below then reports the actual time.
        QTRY_VERIFY_WITH_TIMEOUT(sharedMemoryMib(glimra.pid()) < 2, 10000);
        // With a keep time of 3 s, release is due about 3 s after the capture; a second keep time
        // would end at about 6 s and fail.
        QVERIFY2(sinceCapture.elapsed() < 5000,
                 qPrintable(QString::number(sinceCapture.elapsed())));
    }

    void uploadToTheServiceCopiesTheLink()
    {
        writeSettings("DefaultUploader=Upload to Velmar\n");
        Program glimra(m_stage.serviceEnvironment());
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(kFlat));

        QJsonObject request;
        const QImage stored = onlyUpload(&request);
        QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), m_stage.picture().copy(kFlat));
        QCOMPARE(request.value("fields").toObject(), QJsonObject({{"action", "put.php"}}));
        QCOMPARE(request.value("file_name").toString(), QStringLiteral("1.png"));
        QCOMPARE(request.value("file_type").toString(), QStringLiteral("image/png"));
        QCOMPARE(request.value("content_type").toString(),
                 QStringLiteral("multipart/form-data; boundary=---- asdfljkhaslkjghdjkb"));
        // Everything around the file adds a fixed 236 bytes: a file of 1000 bytes must be
        // announced as 1236. Adding a field or lengthening a part's header changes this sum.
        QCOMPARE(request.value("content_length").toInt(),
                 231 + 5 + request.value("file_size").toInt());

        const QString link = request.value("link").toString();
        // The server can record the request before the program has handled the reply, so the link
        // is waited for.
        QTRY_COMPARE(clipboardText("clipboard"), link);
        QCOMPARE(clipboardText("primary"), link);
        QVERIFY(waitForPopup(kCopied));
        QVERIFY(glimra.nothingStaged());
    }

    void customServerGivesTheDirectAddress()
    {
        const QString serverUrl = m_stage.server().baseUrl() + QStringLiteral("/glimra/");
        writeSettings("DefaultUploader=Upload to custom server\nCustomServerUrl=" +
                      serverUrl.toUtf8() + "\nCustomServerDirectLink=true\n");
        Program glimra;
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(kPhoto));

        QJsonObject request;
        const QImage stored = onlyUpload(&request);
        QCOMPARE(request.value("file_name").toString(), QStringLiteral("1.jpg"));
        QVERIFY(Journey::meanDifference(stored, m_stage.picture().copy(kPhoto)) < 3.0);
        // The expected address comes from the uploader's own conversion, so comparing with it
        // shows only that the program applied it. The suffix check and the download below test the
        // address itself.
        const QString direct =
            CustomServerUploader::toDirectLink(request.value("link").toString(), serverUrl);
        QVERIFY(direct.endsWith(QStringLiteral(".jpg")));
        QTRY_COMPARE(clipboardText("clipboard"), direct);
        QCOMPARE(clipboardText("primary"), direct);
        // The direct address serves the very file that was stored.
        QCOMPARE(TestSupport::httpGet(direct), TestSupport::readFile(m_stage.server().storedFile(
                                                   request.value("stored").toString())));
        QVERIFY(glimra.nothingStaged());
    }

    void failuresSayWhatWentWrong_data()
    {
        QTest::addColumn<QByteArray>("settings");
        // Handed to the test server as its instruction, except "down", which the test handles
        // itself by using an address where no server answers.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        const QByteArray service = "DefaultUploader=Upload to Velmar\n";
        QTest::newRow("server down") << service << QByteArray("down") << kFailed;
        QTest::newRow("HTTP 500") << service << QByteArray("status500") << kFailed;
        QTest::newRow("no file transfered")
            << service << QByteArray("body\nerror: no file transfered") << kFailed;
        // Ends only because the test sets the stall limit to 2 s, well inside the 10 s it waits
        // for the message.
        QTest::newRow("hanging server") << service << QByteArray("hang") << kFailed;
        QTest::newRow("unwritable save directory")
            << QByteArray("DefaultUploader=Save to file\nSaveToFilePath=BLOCKED\n") << QByteArray()
            << QStringLiteral("Error: save failed!");
        QTest::newRow("no directory chosen")
            << QByteArray("DefaultUploader=Save to file\nSaveToFilePath=choose\n") << QByteArray()
            << QStringLiteral("Choose directory in options.");
    }

    void failuresSayWhatWentWrong()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        QTemporaryDir dir;
        // The temporary QFile creates an empty file and closes it at the end of the statement. A
        // path below a regular file can't be created, whatever rights the user running the test
        // has.
        QVERIFY(QFile(dir.filePath(QStringLiteral("blocker"))).open(QIODevice::WriteOnly));
        // Changes nothing in rows whose settings lack the placeholder.
        settings.replace("BLOCKED", dir.filePath(QStringLiteral("blocker/shots")).toUtf8());
        writeSettings(settings);
        // Nothing listens on port 1 of this machine.
        const QString url =
            reply == "down" ? QStringLiteral("http://127.0.0.1:1") : m_stage.server().baseUrl();
        if (reply != "down")
            m_stage.server().setReply(reply);
        Program glimra({{QStringLiteral("GLIMRA_SERVICE_URL"), url},
                        {QStringLiteral("GLIMRA_UPLOAD_STALL_SECONDS"), QStringLiteral("2")}});
        QVERIFY(glimra.isReady());
        QVERIFY(glimra.capture(kFlat));
        QVERIFY2(waitForPopup(message, 10000), qPrintable(message));
        QCOMPARE(clipboardText("clipboard"), kBefore);
        QCOMPARE(clipboardText("primary"), kBefore);
        QVERIFY(glimra.nothingStaged());
        // The failed save must leave nothing beside the blocker, neither a folder nor a partial
        // file.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{"blocker"});
        // The hotkey is armed again.
        QVERIFY(glimra.startCapture());
        QVERIFY(glimra.cancel());
    }

    void askBeforeSend()
    {
        QTemporaryDir shots;
        writeSettings("AskBeforeSend=true\nDefaultUploader=Save to file\nSaveToFilePath=" +
                      shots.path().toUtf8() + "\n");
        Program glimra;
        QVERIFY(glimra.isReady());

        QVERIFY(glimra.capture(kFlat));
        // The pattern is anchored at both ends, so a window whose title merely contains these
        // words doesn't count as the question.
        QVERIFY(!TestSupport::waitForWindow(QStringLiteral("^Glimra 2$")).isEmpty());
        QVERIFY(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
        QTRY_VERIFY(TestSupport::waitForWindow(QStringLiteral("^Glimra 2$"), 100).isEmpty());
        // Nothing signals that a capture was dropped, so a save started by mistake gets a second
        // to show itself before the checks for its absence.
        QTest::qWait(1000);
        QVERIFY(!glimra.popupVisible());
        QVERIFY(QDir(shots.path()).isEmpty());

        QVERIFY(glimra.capture(kFlat));
        QVERIFY(!TestSupport::waitForWindow(QStringLiteral("^Glimra 2$")).isEmpty());
        QVERIFY(TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
        // Still number 1: the capture dismissed with Escape used up no number.
        QVERIFY(
            waitForPopup(QStringLiteral("Saved to ") + shots.filePath(QStringLiteral("1.png"))));
        QCOMPARE(
            QImage(shots.filePath(QStringLiteral("1.png"))).convertToFormat(QImage::Format_RGB32),
            m_stage.picture().copy(kFlat));
    }
};

// Creates the application object before the test object, so the stage inside it can rely on one.
// The class with Q_OBJECT is declared in a source file, which is why moc's output is included
// after it.
QTEST_MAIN(TestJourneys)
#include "tst_journeys.moc"
