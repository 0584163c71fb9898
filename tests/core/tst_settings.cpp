/*
 * Checks the settings store against real files in a private home directory. init() prepares that
 * home without opening the store, so a test can first put a file, or something else, in its place;
 * openStore() then reads it, and closing the store writes it back. The tests cover defaults, odd
 * and broken values, a FIFO instead of a file, restarts and reloads, and the base address of the
 * service.
 */
#include "core/serviceurl.h"
#include "core/settings.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class TestSettings : public QObject {
    Q_OBJECT

private:
    // Owns the private home and the store opened on it. Pointers from Settings::instance() are
    // valid only until the store is closed, so they are fetched again after each reopening.
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;

    // Opens the store on the private home; pre-writes raw lines into the file when given.
    void openStore(const QByteArray &fileContent = {})
    {
        // Null and empty differ here: the default argument is null and leaves the disk as it is,
        // while an empty but non-null array would still be written.
        if (!fileContent.isNull())
            m_settings->home().writeSettings(fileContent);
        m_settings->open();
    }

    // Destroys the store, which writes the file, and opens a new one on it, as a restart does.
    void reopenStore()
    {
        m_settings->close();
        m_settings->open();
    }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>(
            TestSupport::ScopedSettings::Opening::Later);
    }
    void cleanup() { m_settings.reset(); }

    void defaultsWithoutFile()
    {
        openStore();
        Settings *s = Settings::instance();
        QCOMPARE(s->askBeforeSend(), false);
        QCOMPARE(s->checkUpdates(), true);
        QCOMPARE(s->customServerDirectLink(), false);
        QCOMPARE(s->customServerQuality(), 90u);
        // Built from the service address, so it follows the environment variable that
        // serviceUrlFromEnvironment() sets.
        QCOMPARE(s->customServerUrl(), serviceBaseUrl() + QStringLiteral("/glimra/"));
        QCOMPARE(s->defaultUploader(), QStringLiteral("Upload to Velmar"));
        QCOMPARE(s->doubleClickDrawing(), false);
        QCOMPARE(s->favColor(), QColor(255, 0, 0));
        QCOMPARE(s->favLineSize(), 2);
        QCOMPARE(s->favTextSize(), 12);
        QCOMPARE(s->hotkey(), 44);
        QCOMPARE(s->hotkeyMod(), 6);
        QCOMPARE(s->hotkeyTxt(), QStringLiteral("ctrl + shift + print screen"));
        QCOMPARE(s->hotkeyHint(), QString());
        QCOMPARE(s->saveToFilePath(), QStringLiteral("choose"));
        QCOMPARE(s->saveToFileQuality(), 100);
        QCOMPARE(s->showMenuByDefault(), true);
        // Reading defaults must not create the file.
        QVERIFY(!QFile::exists(m_settings->home().settingsFile()));
    }

    void valuesReadFromFile_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("getter");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("true") << QByteArray("AskBeforeSend=true") << "askBeforeSend"
                              << QVariant(true);
        QTest::newRow("True is false")
            << QByteArray("AskBeforeSend=True") << "askBeforeSend" << QVariant(false);
        // The default of this setting is true, so false shows that a value which is present but
        // not exactly "true" does not fall back to the default.
        QTest::newRow("1 is false")
            << QByteArray("CheckUpdates=1") << "checkUpdates" << QVariant(false);
        QTest::newRow("number") << QByteArray("Hotkey=120") << "hotkey" << QVariant(120);
        // Likewise 0 and not the default 44: text that is no number reads as zero.
        QTest::newRow("not a number") << QByteArray("Hotkey=abc") << "hotkey" << QVariant(0);
        QTest::newRow("unsigned not a number")
            << QByteArray("CustomServerQuality=x") << "customServerQuality" << QVariant(0u);
        QTest::newRow("colour name")
            << QByteArray("FavColor=blue") << "favColor" << QVariant(QColor(0, 0, 255));
        QTest::newRow("colour hex")
            << QByteArray("FavColor=#00ff00") << "favColor" << QVariant(QColor(0, 255, 0));
        QTest::newRow("not a colour")
            << QByteArray("FavColor=nocolour") << "favColor" << QVariant(QColor());
    }

    void valuesReadFromFile()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        openStore(line + "\n");
        Settings *s = Settings::instance();
        QVariant actual;
        // A getter name without a branch here leaves the value invalid and the comparison fails,
        // so a new row may need a new branch.
        if (getter == QLatin1String("askBeforeSend"))
            actual = s->askBeforeSend();
        else if (getter == QLatin1String("checkUpdates"))
            actual = s->checkUpdates();
        else if (getter == QLatin1String("hotkey"))
            actual = s->hotkey();
        else if (getter == QLatin1String("customServerQuality"))
            actual = s->customServerQuality();
        else if (getter == QLatin1String("favColor"))
            actual = s->favColor();
        else if (getter == QLatin1String("defaultUploader"))
            actual = s->defaultUploader();
        QCOMPARE(actual, expected);
    }

    // Whatever the file holds, every value reads without a crash; what cannot be read is the
    // default, and texts come back as they stand.
    void brokenFiles_data()
    {
        QTest::addColumn<QByteArray>("content"); // after the [General] line
        QTest::addColumn<QString>("uploader");
        QTest::addColumn<QString>("path");
        QByteArray random(256 * 1024, Qt::Uninitialized);
        // The fixed seed gives the same bytes in every run, so a failure can be repeated.
        QRandomGenerator generator(5);
        for (char &byte : random)
            byte = char(generator.bounded(256));
        const QString velmar = QStringLiteral("Upload to Velmar");
        QTest::newRow("random bytes") << random << velmar << "choose";
        QTest::newRow("truncated mid key") << QByteArray("SaveToFileP") << velmar << "choose";
        QTest::newRow("truncated mid value")
            << QByteArray("SaveToFilePath=/tmp/sh") << velmar << "/tmp/sh";
        // The length is given because a plain literal would end at the first NUL: 28 bytes and a
        // newline for the first line, 19 for the second, 48 in all. The expected texts of 12 and 4
        // characters need theirs for the same reason.
        QTest::newRow("NUL bytes")
            << QByteArray("DefaultUploader=Save\0to file\nSaveToFilePath=/a\0b", 48)
            << QString::fromLatin1("Save\0to file", 12) << QString::fromLatin1("/a\0b", 4);
        QTest::newRow("variant of another type")
            << QByteArray("SaveToFileQuality=@Rect(1 2 3 4)\nFavColor=@Variant(\\0\\0\\0\\x7f)\n"
                          "DefaultUploader=@ByteArray(Save to file)\nHotkey=@Size(3 4)\n")
            << "Save to file"
            << "choose";
        // In turn: more than 64 bits hold, a negative for an unsigned value, one below the
        // smallest 32-bit integer, and more than a double holds.
        QTest::newRow("numbers out of range")
            << QByteArray("SaveToFileQuality=99999999999999999999\nCustomServerQuality=-5\n"
                          "FavLineSize=-2147483649\nHotkey=1e309\nHotkeyMod=-1\n")
            << velmar << "choose";
        // Unquoted, a semicolon would start a comment: the program writes such values quoted.
        QTest::newRow("path with spaces, accents, markup")
            << QByteArray("SaveToFilePath=\"/tmp/my shots \xc3\xa9 <b>x</b> &amp;\"") << velmar
            << QStringLiteral("/tmp/my shots é <b>x</b> &amp;");
        // The last two bytes are not valid UTF-8, and each one comes back as a replacement
        // character.
        QTest::newRow("any uploader text") << QByteArray("DefaultUploader=<script>\xff\xfe")
                                           << QStringLiteral("<script>\ufffd\ufffd") << "choose";
    }

    void brokenFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, uploader);
        QFETCH(QString, path);
        openStore(content);
        Settings *s = Settings::instance();
        // The results are dropped on purpose: these calls only have to return, whatever the
        // content.
        s->askBeforeSend();
        s->checkUpdates();
        s->customServerDirectLink();
        s->customServerQuality();
        s->customServerUrl();
        s->doubleClickDrawing();
        s->favColor();
        s->favLineSize();
        s->favTextSize();
        s->hotkey();
        s->hotkeyMod();
        s->hotkeyTxt();
        s->hotkeyHint();
        s->saveToFileQuality();
        s->showMenuByDefault();
        QCOMPARE(s->defaultUploader(), uploader);
        QCOMPARE(s->saveToFilePath(), path);
        // Writing back over the broken file works and reads back.
        s->setSaveToFileQuality(55);
        s->flush();
        reopenStore();
        QCOMPARE(Settings::instance()->saveToFileQuality(), 55);
    }

    // A FIFO in place of the file would hold the start until someone writes to it: it reads as no
    // file, and nothing waits on it, whatever the program does with its settings.
    void fifoInPlaceOfTheFile()
    {
        const QString path = m_settings->home().settingsFile();
        // mkfifo() does not create parent directories, and the store has not been opened yet to
        // make them.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        // Lets a reader that waits on the FIFO go (and says so), so that a fault ends the test.
        std::atomic<bool> done{false}, waitedOn{false};
        std::thread writer([&] {
            QElapsedTimer clock;
            clock.start();
            while (!done && clock.elapsed() < 5000) {
                // A non-blocking open for writing fails on a FIFO that nobody has open for
                // reading. Success therefore means that a reader is there, and the open itself
                // releases a reader blocked in its own open.
                const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    waitedOn = true;
                    ::close(fd);
                }
                QThread::msleep(20);
            }
        });
        openStore();
        Settings *s = Settings::instance();
        QCOMPARE(s->hotkey(), 44);
        // Leaves a change waiting, so that both the reload and the flush have a reason to go to
        // the file.
        s->setSaveToFileQuality(55);
        s->reload();
        s->flush();
        QCOMPARE(s->saveToFileQuality(), 55);
        QThread::msleep(100); // a reader opening the FIFO late is seen too
        // Set before join(), or the thread would keep polling until its five seconds are over. The
        // pause above lasts several of its 20 ms rounds.
        done = true;
        writer.join();
        QVERIFY(!waitedOn);
        // Still a FIFO: the flush must not have put a regular file in its place.
        struct stat status;
        QVERIFY(::stat(QFile::encodeName(path).constData(), &status) == 0);
        QVERIFY(S_ISFIFO(status.st_mode));

        // A file put back in its place is read at the next reload.
        QVERIFY(QFile::remove(path));
        m_settings->home().writeSettings("Hotkey=120\n");
        s->reload();
        QCOMPARE(s->hotkey(), 120);
    }

    void writtenValuesSurviveARestart()
    {
        openStore();
        Settings *s = Settings::instance();
        s->setFavColor(QColor(12, 34, 56));
        s->setAskBeforeSend(true);
        s->setCustomServerQuality(70);
        s->setSaveToFilePath(QStringLiteral("/tmp/shots"));
        m_settings->close();
        QVERIFY(QFileInfo(m_settings->home().path() + QStringLiteral("/Application Data/Glimra"))
                    .isDir());
        QVERIFY(QFile::exists(m_settings->home().settingsFile()));
        QFile file(m_settings->home().settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The lower-case spelling matters, as it is the one that reads back as true.
        QVERIFY(file.readAll().contains("AskBeforeSend=true"));

        // Called without content, so the file just written stays and is read as after a restart.
        openStore();
        s = Settings::instance();
        QCOMPARE(s->favColor(), QColor(12, 34, 56));
        QCOMPARE(s->askBeforeSend(), true);
        QCOMPARE(s->customServerQuality(), 70u);
        QCOMPARE(s->saveToFilePath(), QStringLiteral("/tmp/shots"));
    }

    // Each capture reloads: what we changed is written, a hand edit is taken in, and an unchanged
    // file keeps what was read.
    void reloadWritesOursAndTakesInHandEdits()
    {
        QVERIFY(m_settings->home().writeSettings("SaveToFileQuality=40\n"));
        openStore();
        Settings *s = Settings::instance();
        // Nothing was changed on either side, so this reload must keep the 40 that was read.
        s->reload();
        QCOMPARE(s->saveToFileQuality(), 40);
        s->setAskBeforeSend(true);
        s->reload();
        QVERIFY(TestSupport::readFile(m_settings->home().settingsFile())
                    .contains("AskBeforeSend=true"));

        // Replaces the whole file, with both values different from what the store holds, so
        // neither check can pass on old values.
        QVERIFY(m_settings->home().writeSettings("SaveToFileQuality=75\nAskBeforeSend=false\n"));
        s->reload();
        QCOMPARE(s->saveToFileQuality(), 75);
        QCOMPARE(s->askBeforeSend(), false);
        s->reload();
        QCOMPARE(s->saveToFileQuality(), 75);
    }

    // The store is a single instance: a second create() with another parent must neither replace
    // it nor move it to that parent. If it did move, the store would be destroyed together with
    // the local object at the end of this test.
    void createKeepsTheFirstStore()
    {
        openStore();
        Settings *first = Settings::instance();
        QObject other;
        Settings::create(&other);
        QCOMPARE(Settings::instance(), first);
        QCOMPARE(first->parent(), m_settings->owner());
    }

    void serviceUrlFromEnvironment()
    {
        // The trailing slash is dropped, since callers append paths that begin with one, as in the
        // default server address.
        qputenv("GLIMRA_SERVICE_URL", "http://127.0.0.1:8123/");
        QCOMPARE(serviceBaseUrl(), QStringLiteral("http://127.0.0.1:8123"));
        // The address is looked up on each call, so removing the variable brings the built-in one
        // back at once.
        qunsetenv("GLIMRA_SERVICE_URL");
        QCOMPARE(serviceBaseUrl(), QStringLiteral("https://velmar.example"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
