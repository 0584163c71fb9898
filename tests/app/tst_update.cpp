/*
 * Checks the update question against a local HTTP server that stands for the service. init points
 * the service address at that server and routes http links to a recorder. The Update constructor
 * does the whole check, including the modal question, before it returns, so a BoxAnswerer has to
 * be running first and the results can be compared right after construction. The last test checks
 * that the main form honours the setting that switches the check off.
 */
#include "app/mainform.h"
#include "app/update.h"
#include "support/localhttpserver.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>

// Stands in for the browser: records what the program asks to open.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public Q_SLOTS:
    // QDesktopServices calls this by name, so it has to stay a slot called open that takes a QUrl.
    void open(const QUrl &url) { opened.append(url); }
};

// Answers the next question box with the given button and remembers what it showed.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton button)
        : m_button(button)
    {
        m_timer.setInterval(20);
        // Polling from a timer works because the message box runs its own event loop inside the
        // code under test.
        connect(&m_timer, &QTimer::timeout, this, &BoxAnswerer::poll);
        m_timer.start();
    }

    // Counts each box that was answered; the timer keeps running, so a second box would make it 2.
    int shown = 0;
    QString text;
    QString title;
    Qt::TextFormat format = Qt::AutoText;

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        ++shown;
        text = box->text();
        title = box->windowTitle();
        format = box->textFormat();
        // The fields are copied first because the click closes the box. The box must contain this
        // button, as button() returns null for one it lacks.
        box->button(m_button)->click();
    }

    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

class TestUpdate : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::LocalHttpServer> m_server;
    UrlRecorder m_browser;

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<TestSupport::LocalHttpServer>();
        qputenv("GLIMRA_SERVICE_URL", m_server->baseUrl().toUtf8());
        // The recorder lives as long as the test class, so links from the previous test are
        // dropped here.
        m_browser.opened.clear();
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_browser, "open");
    }

    void cleanup()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        m_server.reset();
    }

    void versionDecidesTheQuestion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("expectedText"); // empty: no question
        QTest::addColumn<bool>("opensPage");
        QTest::newRow("same version")
            << 200 << QByteArray("2.0.16") << int(QMessageBox::Yes) << QString() << false;
        // The comparison is exact: the same number with a line break counts as a different
        // version, and the break appears in the question.
        QTest::newRow("line break, No")
            << 200 << QByteArray("2.0.16\n") << int(QMessageBox::No)
            << QStringLiteral("New version of glimra is availible: 2.0.16\n. Upgrade?") << false;
        QTest::newRow("newer, Yes")
            << 200 << QByteArray("2.0.17") << int(QMessageBox::Yes)
            << QStringLiteral("New version of glimra is availible: 2.0.17. Upgrade?") << true;
        // The length of 8 is passed because the array would otherwise end at the zero byte and the
        // tail would never be sent.
        QTest::newRow("text after a zero byte is dropped")
            << 200 << QByteArray("2.1\0junk", 8) << int(QMessageBox::No)
            << QStringLiteral("New version of glimra is availible: 2.1. Upgrade?") << false;
        QTest::newRow("missing file")
            << 404 << QByteArray("2.0.17") << int(QMessageBox::Yes) << QString() << false;
        QTest::newRow("server error")
            << 500 << QByteArray("2.0.17") << int(QMessageBox::Yes) << QString() << false;
        QTest::newRow("redirect is not followed")
            << 302 << QByteArray("2.0.17") << int(QMessageBox::Yes) << QString() << false;
        // 64 * 1024 + 1 is 65537 bytes, one more than the limit.
        QTest::newRow("reply over 64 KiB is refused")
            << 200 << QByteArray("2.0.17").leftJustified(64 * 1024 + 1, ' ')
            << int(QMessageBox::Yes) << QString() << false;
    }

    void versionDecidesTheQuestion()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, answer);
        QFETCH(QString, expectedText);
        QFETCH(bool, opensPage);
        m_server->answer("/glimra/version.txt", status, body,
                         status == 302 ? "Location: /glimra/other.txt\r\n" : QByteArray());
        // Following the redirect would fetch this version and raise a question, so it would show
        // in both the paths and the box count.
        m_server->answer("/glimra/other.txt", 200, "9.9.9");

        // Created before Update, whose constructor would otherwise wait on a question that nobody
        // answers.
        BoxAnswerer box{QMessageBox::StandardButton(answer)};
        Update update(nullptr);

        // One path means one request: no retry, and no visit to the redirect target.
        QCOMPARE(m_server->requestedPaths(), QList<QByteArray>{"/glimra/version.txt"});
        QCOMPARE(box.shown, expectedText.isEmpty() ? 0 : 1);
        if (!expectedText.isEmpty()) {
            QCOMPARE(box.title, QStringLiteral("Glimra 2"));
            QCOMPARE(box.text, expectedText);
        }
        const QList<QUrl> expectedOpen{QUrl(m_server->baseUrl() + QStringLiteral("/glimra/"))};
        QCOMPARE(m_browser.opened, opensPage ? expectedOpen : QList<QUrl>{});
    }

    void markupInTheVersionIsShownAsText()
    {
        m_server->answer("/glimra/version.txt", 200, "<img src=\"http://127.0.0.1:1/x.png\">");
        BoxAnswerer box(QMessageBox::No);
        Update update(nullptr);
        QCOMPARE(box.shown, 1);
        // As plain text the markup stays visible as characters and the image it names is not
        // loaded.
        QCOMPARE(box.format, Qt::PlainText);
    }

    void unreachableServersAreSilent()
    {
        // One answerer watches both failures, so the single count at the end covers the refused
        // connection and the silent server.
        BoxAnswerer box(QMessageBox::Yes);
        qputenv("GLIMRA_SERVICE_URL", "http://127.0.0.1:1"); // nothing listens there
        {
            Update refused(nullptr);
        }

        qputenv("GLIMRA_SERVICE_URL", m_server->baseUrl().toUtf8());
        // The connection is accepted here but no reply comes, so only the time-out of the check
        // itself can end the wait.
        m_server->hang("/glimra/version.txt");
        QElapsedTimer clock;
        clock.start();
        {
            Update hanging(nullptr);
        }
        QVERIFY2(clock.elapsed() < 15000, "the check waited past its time-out");
        QCOMPARE(box.shown, 0);
        QVERIFY(m_browser.opened.isEmpty());
    }

    void startUpChecksOnlyWhenEnabled_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<int>("requests");
        QTest::newRow("on by default") << QByteArray() << 1;
        QTest::newRow("off") << QByteArray("CheckUpdates=false\n") << 0;
    }

    void startUpChecksOnlyWhenEnabled()
    {
        QFETCH(QByteArray, setting);
        QFETCH(int, requests);
        TestSupport::ScopedHome home;
        QVERIFY(home.writeSettings(setting));
        // The same version as in the row without a question, so no box opens; with no answerer
        // here, a box would block the form's constructor.
        m_server->answer("/glimra/version.txt", 200, "2.0.16");

        QWidget parent;
        auto *form = new MainForm(&parent);
        QCOMPARE(m_server->requestedPaths().size(), requests);
        // Deleted while the private home still exists, since home is destroyed at the end of the
        // function.
        delete form;
    }
};

QTEST_MAIN(TestUpdate)
#include "tst_update.moc"
