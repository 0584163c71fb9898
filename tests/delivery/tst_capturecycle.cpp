/*
 * Drives a real MainForm through its send confirmation and its delivery of an image, and watches
 * the popup behind globalNotifier. A fresh home, parent widget and form are built for each data
 * row and torn down in reverse order. confirmSend blocks while its box is open, so answerNextBox
 * has to be armed before the call, and what it stores in a BoxAnswer is checked after the call
 * returns.
 */
#include "app/mainform.h"
#include "core/settings.h"
#include "delivery/notifier.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Answers the next modal message box with a key once it shows, and remembers what it asked.
struct BoxAnswer {
    QString caption;
    QString text;
    bool question = false;
};

void answerNextBox(int key, BoxAnswer *seen)
{
    // The timer fires inside the event loop of the open box and is armed again every 50 ms until a
    // message box is the active modal widget. The raw pointer must stay valid until a box has been
    // answered.
    QTimer::singleShot(50, [key, seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(key, seen);
            return;
        }
        // Everything is read before the key press, because that closes the box.
        seen->caption = box->windowTitle();
        seen->text = box->text();
        seen->question = box->icon() == QMessageBox::Question && box->parent() == nullptr;
        QTest::keyClick(box, Qt::Key(key));
    });
}

} // namespace

class TestCaptureCycle : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    std::unique_ptr<QWidget> m_parent;
    MainForm *m_form = nullptr;

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TestSupport::ScopedHome>();
        QVERIFY(m_home->writeSettings("CheckUpdates=false\n"));
        m_parent = std::make_unique<QWidget>();
        m_form = new MainForm(m_parent.get());
    }

    void cleanup()
    {
        // The form is also a child of m_parent. Deleting it first takes it off the parent's list,
        // so it is not deleted twice.
        delete m_form;
        m_parent.reset();
        m_home.reset();
    }

    void popupBelongsToTheMainWindow()
    {
        QVERIFY(!globalNotifier.isBuilt()); // an idle program has no popup widgets yet
        QVERIFY(globalNotifier);
        QCOMPARE(globalNotifier->parent(), m_form);
        QVERIFY(!globalNotifier->isVisible());
    }

    void confirmation_data()
    {
        QTest::addColumn<bool>("ask");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("confirmed");
        // The key is a filler here: no answer is armed when ask is false.
        QTest::newRow("not asked") << false << 0 << true;
        QTest::newRow("Return answers yes") << true << int(Qt::Key_Return) << true;
        QTest::newRow("Esc answers no") << true << int(Qt::Key_Escape) << false;
        QTest::newRow("N answers no") << true << int(Qt::Key_N) << false;
    }

    void confirmation()
    {
        QFETCH(bool, ask);
        QFETCH(int, key);
        QFETCH(bool, confirmed);
        Settings::instance()->setAskBeforeSend(ask);
        BoxAnswer seen;
        if (ask)
            answerNextBox(key, &seen);
        QCOMPARE(m_form->confirmSend(), confirmed);
        if (!ask)
            return;
        QCOMPARE(seen.caption, QStringLiteral("Glimra 2"));
        QCOMPARE(seen.text, QStringLiteral("Are you really want to upload yout screenshot?"));
        QVERIFY(seen.question);
    }

    // An uploader name that matches none falls back to the file saver; the popup reports and
    // hides itself about two seconds after delivery.
    void deliveryShowsTheOutcomeThenHides()
    {
        QTemporaryDir shots;
        Settings::instance()->setDefaultUploader(QStringLiteral("Upload somewhere"));
        Settings::instance()->setSaveToFilePath(shots.path());
        QPixmap image(40, 30);
        image.fill(Qt::darkGreen);
        m_form->deliver(image);
        QVERIFY(globalNotifier->isVisible());
        QCOMPARE(globalNotifier->message(), QStringLiteral("Saved to ") + shots.filePath("1.png"));
        // QImage equality also compares formats, so both sides are brought to one.
        QCOMPARE(QImage(shots.filePath("1.png")).convertToFormat(QImage::Format_RGB32),
                 image.toImage().convertToFormat(QImage::Format_RGB32));
        // Together with the timeout below, the popup has to vanish between about 1.5 and 3.5
        // seconds after delivery.
        QTest::qWait(1500);
        QVERIFY(globalNotifier->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!globalNotifier->isVisible(), 2000);
    }
};

QTEST_MAIN(TestCaptureCycle)
#include "tst_capturecycle.moc"
