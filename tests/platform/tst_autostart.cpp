/*
 * Exercises the autorun switch and the desktop entry behind it, on real files under the home that
 * a fresh ScopedSettings supplies. Qt Test calls init before a test function or data row and
 * cleanup after it, so a row starts without the previous row's entry. Tests go through Settings to
 * switch and read the state, then look at the file itself, or plant a file first and ask Settings
 * how it reads. The last two call Autostart::add directly, because the path to be quoted has to be
 * chosen by the test.
 */
#include "core/settings.h"
#include "platform/autostart.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

class TestAutostart : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;

    // Needs m_settings, so it may be called only between init and cleanup. This is the place used
    // when XDG_CONFIG_HOME gives no absolute folder.
    QString entryPath() const
    {
        return m_settings->home().path() + QStringLiteral("/.config/autostart/glimra-2.desktop");
    }

    // A missing file and an empty one both give an empty array, which lets a caller poll for a
    // file that does not exist yet.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces earlier contents. A QVERIFY that fails here marks the test as failed but returns
    // only from this helper, so the caller still runs on. The file is closed on return, which
    // flushes the contents before another process reads them.
    static void writeFile(const QString &path, const QByteArray &contents)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    // Takes the first line that starts with exactly "Exec=" and drops those 5 characters, so
    // "Exec=/bin/true" gives "/bin/true". No such line gives an empty array.
    static QByteArray execLine(const QByteArray &entry)
    {
        for (const QByteArray &line : entry.split('\n')) {
            if (line.startsWith("Exec="))
                return line.mid(5);
        }
        return {};
    }

    Settings *settings() const { return Settings::instance(); }

private Q_SLOTS:
    void init() { m_settings = std::make_unique<TestSupport::ScopedSettings>(); }

    void cleanup() { m_settings.reset(); }

    void switchingOnWritesTheQuotedProgramPath()
    {
        QVERIFY(!settings()->autorun());
        settings()->setAutorun(true);
        QVERIFY(settings()->autorun());
        const QByteArray entry = readFile(entryPath());
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nName=Glimra 2\n"));
        // The expected value is quoted but not escaped, so it matches as long as the test
        // program's own path holds no character that needs escaping.
        QCOMPARE(execLine(entry),
                 '"' + QFile::encodeName(QCoreApplication::applicationFilePath()) + '"');
        QVERIFY(!QFile::exists(m_settings->home().settingsFile())); // not a setting of the file
    }

    void switchingOnAgainRewritesAMovedProgram()
    {
        writeFile(entryPath(), "[Desktop Entry]\nType=Application\nName=Glimra 2\n"
                               "Exec=\"/old/place/glimra\"\n");
        QVERIFY(settings()->autorun()); // another copy's entry reads as on too
        // The state is already on, yet the call must still write: a shortcut for an unchanged
        // value would leave the entry pointing at /old/place.
        settings()->setAutorun(true);
        QCOMPARE(execLine(readFile(entryPath())),
                 '"' + QFile::encodeName(QCoreApplication::applicationFilePath()) + '"');
    }

    void switchingOffRemovesTheEntry()
    {
        settings()->setAutorun(true);
        settings()->setAutorun(false);
        QVERIFY(!QFile::exists(entryPath()));
        QVERIFY(!settings()->autorun());
        settings()->setAutorun(false); // nothing there: nothing changes
        QVERIFY(!QFile::exists(entryPath()));
    }

    void entryReadsAsOnOnlyWithACommand_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<bool>("on");
        QTest::newRow("command") << QByteArray("[Desktop Entry]\nExec=/usr/bin/glimra\n") << true;
        QTest::newRow("blanks around the equals sign")
            << QByteArray("[Desktop Entry]\nExec = \"/usr/bin/glimra\"\n") << true;
        QTest::newRow("empty command")
            << QByteArray("[Desktop Entry]\nType=Application\nExec=\n") << false;
        QTest::newRow("blank command") << QByteArray("[Desktop Entry]\nExec=   \n") << false;
        QTest::newRow("no command") << QByteArray("[Desktop Entry]\nName=Glimra 2\n") << false;
        // The Exec line here belongs to the second group, so a search through the whole file that
        // ignores group headers would wrongly read this entry as on.
        QTest::newRow("command of another group")
            << QByteArray("[Desktop Entry]\nName=Glimra 2\n[Desktop Action x]\nExec=/bin/true\n")
            << false;
        QTest::newRow("hidden by the desktop")
            << QByteArray("[Desktop Entry]\nExec=/usr/bin/glimra\nHidden=true\n") << false;
        QTest::newRow("disabled in session settings")
            << QByteArray(
                   "[Desktop Entry]\nExec=/usr/bin/glimra\nX-GNOME-Autostart-enabled=false\n")
            << false;
    }

    void entryReadsAsOnOnlyWithACommand()
    {
        QFETCH(QByteArray, entry);
        QFETCH(bool, on);
        writeFile(entryPath(), entry);
        QCOMPARE(settings()->autorun(), on);
    }

    void followsXdgConfigHome()
    {
        const QString config = m_settings->home().path() + QStringLiteral("/elsewhere");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        settings()->setAutorun(true);
        QVERIFY(QFile::exists(config + QStringLiteral("/autostart/glimra-2.desktop")));
        qputenv("XDG_CONFIG_HOME", "relative/is/ignored");
        // The entry from the first half still lies under "elsewhere", so reading as off shows that
        // the lookup moved together with the variable.
        QVERIFY(!settings()->autorun());
        settings()->setAutorun(true);
        QVERIFY(QFile::exists(entryPath()));
    }

    // The path is one double-quoted argument: ", `, $ and \ take a backslash inside the quotes,
    // % doubles, and the value escapes each backslash once more.
    void awkwardPathsAreEscaped()
    {
        QVERIFY(Autostart::add(QStringLiteral("Glimra 2"),
                               QStringLiteral("/a b/\"q\"/$x/`t`/100%/back\\slash")));
        // In the raw string, a quote in the path first becomes \" and then \\" as its backslash is
        // doubled. A single backslash becomes two inside the quotes and four in the value, and
        // 100% becomes 100%%.
        QCOMPARE(execLine(readFile(entryPath())),
                 QByteArray(R"("/a b/\\"q\\"/\\$x/\\`t\\`/100%%/back\\\\slash")"));
    }

    // A desktop launcher starts the very program. (GLib cannot launch a path holding %: it checks
    // the program before it turns %% into %.)
    void launcherRunsProgramsWithAwkwardPaths()
    {
        // $HOME and the backquotes are literal parts of the folder name; if anything on the way
        // expanded them, the program would not be found.
        const QString folder =
            m_settings->home().path() + QStringLiteral("/my \"shots\" $HOME `x` back\\slash");
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + QStringLiteral("/glimra 2");
        const QString marker = m_settings->home().path() + QStringLiteral("/started");
        // The script writes the path it was started by into the marker, so the marker proves which
        // file ran and not merely that something did.
        writeFile(program, "#!/bin/sh\necho \"$0\" > '" + QFile::encodeName(marker) + "'\n");
        QVERIFY(
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        QVERIFY(Autostart::add(QStringLiteral("Glimra 2"), program));
        // Starts at a value other than 0, so a run that never sets it cannot pass for success.
        int exitCode = -1;
        TestSupport::run(QStringLiteral("gio"), {QStringLiteral("launch"), entryPath()}, &exitCode);
        QCOMPARE(exitCode, 0);
        // The exit code speaks for gio, not for the script it starts, so the marker is polled
        // until the script has written it.
        QTRY_COMPARE(readFile(marker), QFile::encodeName(program) + '\n');
    }
};

QTEST_MAIN(TestAutostart)
#include "tst_autostart.moc"
