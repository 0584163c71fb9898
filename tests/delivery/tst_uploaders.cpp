/*
 * Runs the uploaders against a local PHP server and checks what arrives there, what lands on the
 * clipboard and what the popup says. The environment is set once, before the first upload; then
 * each test row gets its own settings, popup, clipboard text and empty request list from init.
 * Tests of the form itself call uploadFile through FormUploader, while the others go through
 * upload, which also encodes and stages the picture. A failed upload must leave the clipboard as
 * it was and no staged file behind.
 */
#include "core/settings.h"
#include "delivery/createuploader.h"
#include "delivery/customserveruploader.h"
#include "delivery/fileuploader.h"
#include "delivery/notifier.h"
#include "delivery/velmaruploader.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <memory>
#include <unistd.h>

namespace {

const QString kFailed = QStringLiteral("Error: upload failed!");
const QString kCopied = QStringLiteral("Your link is copied to clipboard");
// Put on both clipboards before each test, so a failed upload can be seen to have left them alone.
const QString kUnchanged = QStringLiteral("clipboard before the upload");

// Calls uploadFile directly.
class FormUploader : public IUploader {
public:
    bool upload(const QPixmap &) override { return false; }
};

// Three flat colours, few enough for a palette: the service test expects this picture back as an
// indexed PNG with no pixel changed.
QImage flatImage()
{
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(20, 20, 100, 50, Qt::red);
    painter.fillRect(150, 80, 60, 90, QColor(0x00, 0x66, 0x99));
    return image;
}

// A gradient with noise in the blue channel, which stands for a photo. The fixed seed makes each
// call with the same size return the same pixels, so a test can encode one copy as the expected
// bytes and upload another.
QImage photoImage(int width = 300, int height = 200)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, int(random.bounded(64)) + 96));
    return image;
}

QString clipboardText(QClipboard::Mode mode) { return QGuiApplication::clipboard()->text(mode); }

} // namespace

class TestUploaders : public QObject {
    Q_OBJECT

private:
    // Members are destroyed from the last to the first, so the popup and the settings go before
    // the temporary folder and the server.
    TestSupport::PhpServer m_server;
    QTemporaryDir m_tmp;
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<Notifier> m_notifier;

    // The private folder the uploaders stage in: one per user id, under the TMPDIR that
    // initTestCase points at m_tmp.
    QString stagingDir() const
    {
        return m_tmp.path() + QStringLiteral("/glimra-%1").arg(::geteuid());
    }
    QString putUrl() const { return m_server.baseUrl() + QStringLiteral("/glimra/put.php"); }
    QString message() const { return m_notifier->message(); }

    // Returns the path even if writing failed, with just a warning; the test then fails on its own
    // comparison. The file is closed on return, so its bytes are on disk before an uploader opens
    // it.
    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = m_tmp.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            qWarning("cannot write %s", qPrintable(path));
        return path;
    }

    // A failed check here returns from this helper and not from the calling test, which is marked
    // as failed but runs on. A staging folder that does not exist counts as empty.
    void verifyNothingStaged() const
    {
        QVERIFY2(QDir(stagingDir()).isEmpty(),
                 qPrintable(QDir(stagingDir()).entryList().join(' ')));
    }

    // The one upload the server stored, and its bytes.
    QByteArray storedUpload(QJsonObject *request = nullptr) const
    {
        // Anything but exactly one request gives an empty array and leaves the output parameter
        // untouched, so an upload sent twice fails like one that was never sent.
        const QList<QJsonObject> requests = m_server.requests();
        if (requests.size() != 1)
            return {};
        if (request)
            *request = requests.first();
        return TestSupport::readFile(
            m_server.storedFile(requests.first().value("stored").toString()));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_server.isRunning());
        // The staging folder and the service address are taken from the environment, so both
        // variables must be set before the first upload.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        qputenv("GLIMRA_SERVICE_URL", m_server.baseUrl().toUtf8());
    }

    // Runs before each row of a data test too, so rows do not see each other's settings, messages
    // or requests.
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        Settings::instance()->setCustomServerUrl(m_server.baseUrl() + QStringLiteral("/glimra/"));
        m_notifier = std::make_unique<Notifier>(nullptr);
        // Uploaders report through this global pointer and not through a parameter; message()
        // reads the same popup back.
        globalNotifier = m_notifier.get();
        m_notifier->show();
        // Differs from the success and failure texts, so either of these must come from the upload
        // under test.
        m_notifier->setMessage(QStringLiteral("Preparing..."));
        QGuiApplication::clipboard()->setText(kUnchanged, QClipboard::Clipboard);
        QGuiApplication::clipboard()->setText(kUnchanged, QClipboard::Selection);
        // The "server down" row stops the server, and the next row needs it again.
        if (!m_server.isRunning())
            QVERIFY(m_server.start());
        m_server.setReply({});
        m_server.clearRequests();
    }

    // The popup goes before the settings, the reverse of the order in init.
    void cleanup()
    {
        m_server.setReply({});
        m_notifier.reset();
        m_settings.reset();
    }

    void formGoesOutAndLinkComesBack()
    {
        const QByteArray png = TestSupport::encoded(flatImage(), "png", -1);
        const QString path = writeFile(QStringLiteral("1.png"), png);
        FormUploader uploader;
        QVERIFY(uploader.uploadFile(putUrl(), path));

        QJsonObject request;
        QCOMPARE(storedUpload(&request), png);
        QCOMPARE(request.value("content_type").toString(),
                 QStringLiteral("multipart/form-data; boundary=---- asdfljkhaslkjghdjkb"));
        // The fixed text of the form is 231 bytes for a PNG, and the file name 1.png adds 5.
        QCOMPARE(request.value("content_length").toInt(), 231 + 5 + png.size());
        // The comparison takes in the whole object, so an extra form field would fail it as well.
        QCOMPARE(request.value("fields").toObject(), QJsonObject({{"action", "put.php"}}));
        QCOMPARE(request.value("file_name").toString(), QStringLiteral("1.png"));
        QCOMPARE(request.value("file_type").toString(), QStringLiteral("image/png"));

        const QString link = request.value("link").toString();
        // The 0 after pp marks a PNG; six digits for the date and a name of six letters follow.
        QVERIFY(QRegularExpression(QStringLiteral("/glimra/pp0[0-9]{6}[a-z]{6}$"))
                    .match(link)
                    .hasMatch());
        QCOMPARE(clipboardText(QClipboard::Clipboard), link);
        QCOMPARE(clipboardText(QClipboard::Selection), link);
        QCOMPARE(message(), kCopied);
        // The short link and the direct address both serve the image.
        QCOMPARE(TestSupport::httpGet(link), png);
        QCOMPARE(TestSupport::httpGet(
                     CustomServerUploader::toDirectLink(link, m_server.baseUrl() + "/glimra/")),
                 png);
    }

    // Each row names the server's behaviour, then the expected result of uploadFile, the popup
    // text and the clipboard. A reply that begins with "body" and a line break makes the server
    // answer with the rest; "down" is no reply and is handled by the test itself.
    void replies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("clipboard");
        QTest::newRow("HTTP 500") << QByteArray("status500") << false << kFailed << kUnchanged;
        QTest::newRow("no file transfered")
            << QByteArray("body\nerror: no file transfered") << false << kFailed << kUnchanged;
        // The refusal text is compared as a whole. One more line break makes it an ordinary reply,
        // and it is copied with that break.
        QTest::newRow("no file transfered and a line break")
            << QByteArray("body\nerror: no file transfered\n") << true << kCopied
            << QStringLiteral("error: no file transfered\n");
        // An empty answer counts as a success and empties both clipboards.
        QTest::newRow("empty body") << QByteArray("body\n") << true << kCopied << QString();
        // The NUL is appended by itself because a literal with a NUL inside would be cut there.
        // The text up to it is valid UTF-8 and becomes the link.
        QTest::newRow("text ends at NUL")
            << QByteArray("body\nhttp://h/pp0a\xc3\xa9").append('\0').append("tail") << true
            << kCopied << QStringLiteral("http://h/pp0aé");
        // A second line would run as a command when the link is pasted into a terminal.
        QTest::newRow("second line")
            << QByteArray("body\nhttp://good/\nrm -rf ~/x") << false << kFailed << kUnchanged;
        QTest::newRow("ends inside a character")
            << QByteArray("body\nhttp://x/caf\xe9") << false << kFailed << kUnchanged;
        QTest::newRow("connection dropped")
            << QByteArray("close") << false << kFailed << kUnchanged;
        QTest::newRow("server down") << QByteArray("down") << false << kFailed << kUnchanged;
        QTest::newRow("server hangs") << QByteArray("hang") << false << kFailed << kUnchanged;
    }

    void replies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, sent);
        QFETCH(QString, shown);
        QFETCH(QString, clipboard);
        if (reply == "down")
            m_server.stop();
        else
            m_server.setReply(reply);
        const QString path =
            writeFile(QStringLiteral("2.png"), TestSupport::encoded(flatImage(), "png", -1));
        FormUploader uploader;
        // Bounds the wait in the row where the server accepts the request and then stays silent.
        uploader.setStallTimeout(1500);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(uploader.uploadFile(putUrl(), path), sent);
        // Far above the stall timeout, to allow for a slow machine, yet it still catches an upload
        // that waits for much longer than it was told to.
        QVERIFY(clock.elapsed() < 15000);
        QCOMPARE(message(), shown);
        QCOMPARE(clipboardText(QClipboard::Clipboard), clipboard);
        QCOMPARE(clipboardText(QClipboard::Selection), clipboard);
    }

    // Bodies of many network packets, with the popup showing progress all along, arrive whole
    // every time.
    void largeUploadsArriveWhole()
    {
        const QByteArray jpeg = TestSupport::encoded(photoImage(1600, 1200), "jpg", 100);
        // Guards the test itself: a picture that compressed well would fit in a few packets and
        // prove little. Noise at quality 100 keeps it over a million bytes.
        QVERIFY(jpeg.size() > 1000000);
        const QString path = writeFile(QStringLiteral("3.jpg"), jpeg);
        for (int round = 0; round < 6; ++round) {
            // A new uploader each round, so no connection or state is carried over within the
            // object.
            FormUploader uploader;
            uploader.setStallTimeout(3000);
            QVERIFY2(uploader.uploadFile(putUrl(), path), qPrintable(QString::number(round)));
        }
        QCOMPARE(m_server.requests().size(), 6);
        // The bytes of the last round are compared; the rounds before it are covered by the result
        // of uploadFile and the number of requests.
        QCOMPARE(TestSupport::readFile(
                     m_server.storedFile(m_server.requests().last().value("stored").toString())),
                 jpeg);
    }

    void unreadableFileSendsNothing()
    {
        FormUploader uploader;
        QVERIFY(!uploader.uploadFile(putUrl(), m_tmp.filePath(QStringLiteral("missing.png"))));
        QCOMPARE(message(), kFailed);
        QCOMPARE(clipboardText(QClipboard::Clipboard), kUnchanged);
        // A request sent by mistake would be under way in the background; the wait runs the event
        // loop so it could reach the server before the list is read.
        QTest::qWait(200);
        QVERIFY(m_server.requests().isEmpty());
    }

    void progressText_data()
    {
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // The share is sent / total in percent with one decimal: 512 / 1024 gives 50.0, and 1 / 3
        // gives 33.3.
        QTest::newRow("half") << qint64(512) << qint64(1024) << "Uploading: 50.0%";
        QTest::newRow("a third") << qint64(1) << qint64(3) << "Uploading: 33.3%";
        QTest::newRow("42.5") << qint64(85) << qint64(200) << "Uploading: 42.5%";
        QTest::newRow("done") << qint64(7) << qint64(7) << "Uploading: 100.0%";
        // No percentage can be worked out from a total of zero, nor from -1, which Qt reports for
        // an unknown size; both give the plain text.
        QTest::newRow("total zero") << qint64(0) << qint64(0) << "Uploading...";
        QTest::newRow("total unknown") << qint64(300) << qint64(-1) << "Uploading...";
    }

    void progressText()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(IUploader::progressText(sent, total), text);
    }

    void uploaderByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("file") << "Save to file"
                              << "file";
        QTest::newRow("service") << "Upload to Velmar"
                                 << "service";
        QTest::newRow("custom") << "Upload to custom server"
                                << "custom";
        // Names must match exactly. Another case, a trailing blank or an empty name falls back to
        // saving to a file, so createUploader still returns an object here.
        QTest::newRow("other case") << "save to file"
                                    << "file";
        QTest::newRow("trailing blank") << "Upload to Velmar "
                                        << "file";
        QTest::newRow("empty") << ""
                               << "file";
    }

    void uploaderByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        std::unique_ptr<IUploader> uploader(createUploader(name));
        QVERIFY(uploader);
        // Without a parent the unique_ptr is the sole owner; a parent would delete the uploader a
        // second time.
        QCOMPARE(uploader->parent(), nullptr);
        const QString actual = dynamic_cast<FileUploader *>(uploader.get())           ? "file"
                               : dynamic_cast<VelmarUploader *>(uploader.get())       ? "service"
                               : dynamic_cast<CustomServerUploader *>(uploader.get()) ? "custom"
                                                                                      : "?";
        QCOMPARE(actual, kind);
    }

    void directLink_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("direct");
        const QString server = QStringLiteral("http://img.example/glimra/");
        // After pp come a kind digit, the date as day, month and year, and a name of six
        // characters. So pp1 311212 abc123 becomes 2012_12_31/abc123.jpg.
        QTest::newRow("jpeg") << "http://s/pp1311212abc123" << server
                              << server + "upload/2012_12_31/abc123.jpg";
        QTest::newRow("png") << "x/pp0291212k9x2m7" << server
                             << server + "upload/2012_12_29/k9x2m7.png";
        // Kind 1 means jpg and the other digits shown mean png. The century is fixed, so 99
        // becomes 2099.
        QTest::newRow("other kind digit is png")
            << "/pp7010199zzzzzz" << server << server + "upload/2099_01_01/zzzzzz.png";
        // The server address is put in front as it stands, without a slash added, so the setting
        // has to end in one.
        QTest::newRow("no slash in server") << "http://s/pp1311212abc123"
                                            << "http://h/g"
                                            << "http://h/gupload/2012_12_31/abc123.jpg";
        // From here on nothing matches and the result is empty: the name takes lower-case letters
        // and digits, has six characters and must end the link, with not even a line break after
        // it.
        QTest::newRow("upper-case name") << "http://s/pp1311212abC123" << server << "";
        QTest::newRow("line break after") << "http://s/pp1311212abc123\n" << server << "";
        QTest::newRow("slash after") << "http://s/pp1311212abc123/" << server << "";
        QTest::newRow("no pattern") << "http://s/view?id=12" << server << "";
        QTest::newRow("name too short") << "http://s/pp1311212abc12" << server << "";
    }

    void directLink()
    {
        QFETCH(QString, link);
        QFETCH(QString, server);
        QFETCH(QString, direct);
        QCOMPARE(CustomServerUploader::toDirectLink(link, server), direct);
    }

    // The service takes PNG or JPEG at 85 whatever the settings say; the custom server follows
    // its own quality; neither leaves a staged file.
    void networkUploaders_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QByteArray>("stored");
        // The third column holds the exact JPEG bytes expected, or the word png as a mark that the
        // picture is compared by its pixels.
        QTest::newRow("service photo")
            << "Upload to Velmar" << photoImage() << TestSupport::encoded(photoImage(), "jpg", 85);
        QTest::newRow("service flat") << "Upload to Velmar" << flatImage() << QByteArray("png");
        QTest::newRow("custom photo") << "Upload to custom server" << photoImage()
                                      << TestSupport::encoded(photoImage(), "jpg", 40);
    }

    void networkUploaders()
    {
        QFETCH(QString, name);
        QFETCH(QImage, image);
        QFETCH(QByteArray, stored);
        // Each quality differs from the others and from the service's 85, so an uploader that read
        // the wrong setting would send different bytes.
        Settings::instance()->setCustomServerQuality(40);
        Settings::instance()->setSaveToFileQuality(30);
        Settings::instance()->setCustomServerDirectLink(true); // no effect on the service
        std::unique_ptr<IUploader> uploader(createUploader(name));
        QVERIFY(uploader->upload(QPixmap::fromImage(image)));
        QJsonObject request;
        const QByteArray received = storedUpload(&request);
        if (stored == "png") {
            const QImage decoded = QImage::fromData(received, "png");
            // The palette image is converted back to RGB32 and must equal the source, which shows
            // that reducing it to indexed colours lost nothing.
            QCOMPARE(decoded.format(), QImage::Format_Indexed8);
            QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image);
        } else {
            QVERIFY(received == stored);
        }
        // Staging numbers its files from 1, so this name also shows that the folder held no
        // earlier picture.
        QCOMPARE(request.value("file_name").toString(),
                 QStringLiteral("1.") + (stored == "png" ? "png" : "jpg"));
        const QString link = request.value("link").toString();
        // The custom server's link is turned into a direct address because that setting is on; the
        // service's link is copied unchanged.
        const QString expected =
            name == QLatin1String("Upload to Velmar")
                ? link
                : CustomServerUploader::toDirectLink(link, Settings::instance()->customServerUrl());
        QCOMPARE(clipboardText(QClipboard::Clipboard), expected);
        QCOMPARE(clipboardText(QClipboard::Selection), expected);
        // Fetches the address the user would paste and expects the very bytes that were uploaded.
        QCOMPARE(TestSupport::httpGet(expected), received);
        QCOMPARE(message(), kCopied);
        verifyNothingStaged();
    }

    void customServerKeepsTheLinkWhenAsked()
    {
        Settings::instance()->setCustomServerDirectLink(false);
        CustomServerUploader uploader;
        QVERIFY(uploader.upload(QPixmap::fromImage(flatImage())));
        QCOMPARE(clipboardText(QClipboard::Clipboard),
                 m_server.requests().value(0).value("link").toString());
    }

    void failedUploadsLeaveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("service") << "Upload to Velmar";
        QTest::newRow("custom") << "Upload to custom server";
    }

    void failedUploadsLeaveNothing()
    {
        QFETCH(QString, name);
        // With direct links on, a custom server upload that fails must not reach the step that
        // rewrites the link on the clipboard.
        Settings::instance()->setCustomServerDirectLink(true);
        m_server.setReply("status500");
        std::unique_ptr<IUploader> uploader(createUploader(name));
        QVERIFY(!uploader->upload(QPixmap::fromImage(photoImage())));
        QCOMPARE(message(), kFailed);
        QCOMPARE(clipboardText(QClipboard::Clipboard), kUnchanged);
        verifyNothingStaged();

        // Staging itself refused (someone else's link where the private folder belongs).
        QTemporaryDir tmp;
        // A fresh temporary folder holds nothing but the link made next, so the uploader meets the
        // link where its own folder should be.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        QVERIFY(
            QFile::link(m_tmp.path(), tmp.path() + QStringLiteral("/glimra-%1").arg(::geteuid())));
        // The failure text is still showing from the first attempt; replacing it means the check
        // below sees the second attempt's message.
        m_notifier->setMessage(QStringLiteral("Preparing..."));
        // The server would accept an upload again, so the second failure can come from staging
        // alone.
        m_server.setReply({});
        const bool sent = uploader->upload(QPixmap::fromImage(flatImage()));
        // Restored before the checks, because a failing check leaves the function and later tests
        // would then stage in a folder already deleted.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        QVERIFY(!sent);
        QCOMPARE(message(), kFailed);
        QCOMPARE(m_server.requests().size(), 0);
    }

    void fileSaver_data()
    {
        QTest::addColumn<QString>("directory"); // relative to a fresh folder; "choose" as it stands
        QTest::addColumn<QString>("file");      // expected, relative to the same folder
        QTest::addColumn<QString>("shown");     // "Saved to " + file when empty
        QTest::newRow("not chosen") << "choose"
                                    << ""
                                    << "Choose directory in options.";
        QTest::newRow("new folder") << "shots/2026"
                                    << "shots/2026/1.jpg"
                                    << "";
        QTest::newRow("unusable folder") << "blocker/sub"
                                         << ""
                                         << "Error: save failed!";
        QTest::newRow("empty means private temp") << ""
                                                  << ""
                                                  << "";
    }

    void fileSaver()
    {
        QFETCH(QString, directory);
        QFETCH(QString, file);
        QFETCH(QString, shown);
        QTemporaryDir root;
        // A plain file under this name makes it impossible to create blocker/sub, even for a user
        // with full rights.
        QVERIFY(QFile(root.filePath(QStringLiteral("blocker"))).open(QIODevice::WriteOnly));
        const bool relative = directory != QLatin1String("choose") && !directory.isEmpty();
        Settings::instance()->setSaveToFilePath(relative ? root.filePath(directory) : directory);
        // The two qualities differ, so the expected bytes at 55 show which setting was used.
        Settings::instance()->setSaveToFileQuality(55);
        Settings::instance()->setCustomServerQuality(90);
        const QImage image = photoImage();

        FileUploader uploader;
        const bool saved = uploader.upload(QPixmap::fromImage(image));
        // Turns the expected name into a full path. An empty directory setting means the private
        // staging folder, whose path is not known when the table is built.
        if (directory.isEmpty())
            file = stagingDir() + QStringLiteral("/1.jpg");
        else if (!file.isEmpty())
            file = root.filePath(file);
        // An expected file and a successful result go together; the rows without a file must
        // return false.
        QCOMPARE(saved, !file.isEmpty());
        QCOMPARE(message(), shown.isEmpty() ? QStringLiteral("Saved to ") + file : shown);
        if (!file.isEmpty())
            QVERIFY(TestSupport::readFile(file) == TestSupport::encoded(image, "jpg", 55));
        else
            QCOMPARE(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList{"blocker"});
        QCOMPARE(clipboardText(QClipboard::Clipboard), kUnchanged);
        // The saved picture stays in the shared staging folder on purpose of the saver, but other
        // tests expect that folder to be empty.
        if (directory.isEmpty())
            QFile::remove(file);
    }
};

QTEST_MAIN(TestUploaders)
#include "tst_uploaders.moc"
