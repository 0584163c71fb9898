/*
 * Checks the settings store on a private home: its defaults, how raw text in the file is read,
 * what is left after the store is destroyed and built again, and how the service address follows
 * an environment variable. openStore optionally writes the file, then creates the shared store as
 * a child of an owner object. The store lives as long as that owner, so a test has to keep the
 * returned pointer while it uses Settings::instance().
 */
#include "app/serviceurl.h"
#include "app/settings.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtTest>

#include <memory>

class TestSettings : public QObject {
    Q_OBJECT

private:
    // A store on a private home; pre-writes raw lines into the file when given.
    std::unique_ptr<QObject> openStore(const QByteArray &fileContent = {})
    {
        // The default argument is a null array and leaves the file alone, so a missing file stays
        // missing and one from an earlier store is kept. An empty array that is not null would
        // still be written.
        if (!fileContent.isNull())
            m_home->writeSettings(fileContent);
        auto owner = std::make_unique<QObject>();
        Settings::create(owner.get());
        // Destroying the returned object destroys the store as its child, which stands for the end
        // of the program.
        return owner;
    }

    std::unique_ptr<TestSupport::ScopedHome> m_home;

private Q_SLOTS:
    void init() { m_home = std::make_unique<TestSupport::ScopedHome>(); }
    void cleanup() { m_home.reset(); }

    void defaultsWithoutFile()
    {
        auto owner = openStore();
        Settings *s = Settings::instance();
        QCOMPARE(s->askBeforeSend(), false);
        QCOMPARE(s->checkUpdates(), true);
        QCOMPARE(s->customServerDirectLink(), false);
        QCOMPARE(s->customServerQuality(), 90u);
        // The default is built on the service address, so the expected value is put together the
        // same way and holds when the environment changes that address.
        QCOMPARE(s->customServerUrl(), serviceBaseUrl() + QStringLiteral("/glimra/"));
        QCOMPARE(s->defaultUploader(), QStringLiteral("Upload to Velmar"));
        QCOMPARE(s->doubleClickDrawing(), false);
        QCOMPARE(s->favColor(), QColor(255, 0, 0));
        QCOMPARE(s->favLineSize(), 2);
        QCOMPARE(s->favTextSize(), 12);
        // 44 is 0x2C, the virtual key of Print Screen, and 6 is 2 for Control plus 4 for Shift,
        // which agrees with the text expected below.
        QCOMPARE(s->hotkey(), 44);
        QCOMPARE(s->hotkeyMod(), 6);
        QCOMPARE(s->hotkeyTxt(), QStringLiteral("ctrl + shift + print screen"));
        QCOMPARE(s->saveToFilePath(), QStringLiteral("choose"));
        QCOMPARE(s->saveToFileQuality(), 100);
        QCOMPARE(s->showMenuByDefault(), true);
        // Reading defaults must not create the file; the check runs while the store is still
        // alive.
        QVERIFY(!QFile::exists(m_home->settingsFile()));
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
        // CheckUpdates is true by default, so false here shows that the text was read and
        // rejected, and that the default was not used instead.
        QTest::newRow("1 is false")
            << QByteArray("CheckUpdates=1") << "checkUpdates" << QVariant(false);
        QTest::newRow("number") << QByteArray("Hotkey=120") << "hotkey" << QVariant(120);
        // A failed conversion gives 0 and not the default of 44; the unsigned row does the same
        // against a default of 90.
        QTest::newRow("not a number") << QByteArray("Hotkey=abc") << "hotkey" << QVariant(0);
        QTest::newRow("unsigned not a number")
            << QByteArray("CustomServerQuality=x") << "customServerQuality" << QVariant(0u);
        QTest::newRow("colour name")
            << QByteArray("FavColor=blue") << "favColor" << QVariant(QColor(0, 0, 255));
        QTest::newRow("colour hex")
            << QByteArray("FavColor=#00ff00") << "favColor" << QVariant(QColor(0, 255, 0));
        // Text that names no colour gives an invalid QColor, not the default red.
        QTest::newRow("not a colour")
            << QByteArray("FavColor=nocolour") << "favColor" << QVariant(QColor());
    }

    void valuesReadFromFile()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, getter);
        QFETCH(QVariant, expected);
        auto owner = openStore(line + "\n");
        Settings *s = Settings::instance();
        QVariant actual;
        // The data rows name a getter as text and this chain maps it to the call. A new name needs
        // a branch here, or actual stays an invalid QVariant and the comparison fails.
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

    void writtenValuesSurviveARestart()
    {
        {
            // The inner block ends the first store before the file is looked at, so what follows
            // sees what a finished run leaves behind.
            auto owner = openStore();
            Settings *s = Settings::instance();
            s->setFavColor(QColor(12, 34, 56));
            s->setAskBeforeSend(true);
            s->setCustomServerQuality(70);
            s->setSaveToFilePath(QStringLiteral("/tmp/shots"));
        }
        QVERIFY(QFileInfo(m_home->path() + QStringLiteral("/Application Data/Glimra")).isDir());
        QVERIFY(QFile::exists(m_home->settingsFile()));
        QFile file(m_home->settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The raw text matters because lower-case true is the spelling that reads back as true.
        QVERIFY(file.readAll().contains("AskBeforeSend=true"));

        // Called without content, so the second store starts from the file the first one left.
        auto owner = openStore();
        Settings *s = Settings::instance();
        QCOMPARE(s->favColor(), QColor(12, 34, 56));
        QCOMPARE(s->askBeforeSend(), true);
        QCOMPARE(s->customServerQuality(), 70u);
        QCOMPARE(s->saveToFilePath(), QStringLiteral("/tmp/shots"));
    }

    void createKeepsTheFirstStore()
    {
        auto owner = openStore();
        Settings *first = Settings::instance();
        QObject other;
        // A second create has no effect: the instance and its parent stay as they were, so the
        // store still ends with owner and not with other.
        Settings::create(&other);
        QCOMPARE(Settings::instance(), first);
        QCOMPARE(first->parent(), owner.get());
    }

    void serviceUrlFromEnvironment()
    {
        qputenv("GLIMRA_SERVICE_URL", "http://127.0.0.1:8123/");
        // The closing slash is cut off, which lets callers append a path that begins with a slash.
        QCOMPARE(serviceBaseUrl(), QStringLiteral("http://127.0.0.1:8123"));
        qunsetenv("GLIMRA_SERVICE_URL");
        // The variable is read again on each call, since clearing it in the same process brings
        // the built-in address back.
        QCOMPARE(serviceBaseUrl(), QStringLiteral("https://velmar.example"));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
