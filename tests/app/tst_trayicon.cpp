/*
 * Works the tray icon as a user does, with real clicks and key presses through the X server, and
 * checks the capture, the menu, the options dialog and the exit. init starts a counting main form
 * with Ctrl+Alt+P as its hotkey and waits until the tray holds the icon, since a click needs its
 * real position. Opening the options blocks the caller in a modal loop, so a test first hands its
 * steps to whenOptionsOpen and then triggers the menu entry.
 */
#include "app/trayicon.h"
#include "core/settings.h"
#include "options/hotkeyeditor.h"
#include "options/optionsform.h"
#include "support/countingmainform.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Returns the result and asserts nothing, so it can be used inside callbacks as well.
bool press(const QString &keys) { return TestSupport::xdotool({QStringLiteral("key"), keys}); }

// Runs action once the options dialog is up and has the focus.
void whenOptionsOpen(const std::function<void(OptionsForm *)> &action)
{
    // Triggering the menu entry does not return until the dialog closes, so the steps have to run
    // from a timer inside the dialog's own loop.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        auto *dialog = qobject_cast<OptionsForm *>(QApplication::activeModalWidget());
        // Without the focus, keys sent by xdotool would reach some other window, so the timer
        // keeps polling until the dialog is active.
        if (!dialog || !dialog->isActiveWindow())
            return;
        // Stopped before the action runs, because the action may spin the event loop and a further
        // tick would start it a second time.
        timer->stop();
        timer->deleteLater();
        action(dialog);
    });
    timer->start(20);
}

} // namespace

class TestTrayIcon : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedHome> m_home;
    std::unique_ptr<QWidget> m_parent;
    TestSupport::CountingMainForm *m_form = nullptr;

    // Looked up on each call and valid only while globalTrayIcon is set, so neither this nor
    // menu() may be used after Exit.
    QSystemTrayIcon *icon() const { return globalTrayIcon->findChild<QSystemTrayIcon *>(); }
    QMenu *menu() const { return icon()->contextMenu(); }

    // Real clicks through the X server on the middle of the icon in the notification area.
    void click(const QString &button, int count)
    {
        const QRect area = icon()->geometry();
        QVERIFY2(area.isValid(), "the icon is not in the notification area");
        QVERIFY(
            TestSupport::xdotool({QStringLiteral("mousemove"), QString::number(area.center().x()),
                                  QString::number(area.center().y())}));
        // With a count of 2 the clicks come 80 ms apart, close enough to be taken as one double
        // click.
        QVERIFY(TestSupport::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"),
                                      QString::number(count), QStringLiteral("--delay"),
                                      QStringLiteral("80"), button}));
    }

private Q_SLOTS:
    void init()
    {
        // Registers the resources by hand, which is needed when they are linked in from a static
        // library.
        Q_INIT_RESOURCE(glimra2);
        m_home = std::make_unique<TestSupport::ScopedHome>();
        // 80 is 0x50, the virtual key of P, and 3 is 1 for Alt plus 2 for Control.
        QVERIFY(
            m_home->writeSettings("CheckUpdates=false\nHotkey=80\nHotkeyMod=3\n")); // Ctrl+Alt+P
        m_parent = std::make_unique<QWidget>();
        m_form = new TestSupport::CountingMainForm(m_parent.get());
        QVERIFY(globalTrayIcon);
        // Until the tray has embedded it, the icon reports itself at the screen's corner.
        QTRY_VERIFY(icon()->isVisible() && icon()->geometry().isValid() &&
                    icon()->geometry().topLeft() != QPoint(0, 0));
    }

    void cleanup()
    {
        delete m_form;
        m_form = nullptr;
        m_parent.reset();
        m_home.reset();
    }

    void doubleClickCapturesAndSingleClickDoesNot()
    {
        click(QStringLiteral("1"), 1);
        // Gives a late cycle time to show and keeps this click apart from the two that follow.
        QTest::qWait(500);
        QCOMPARE(m_form->cycles, 0);
        click(QStringLiteral("1"), 2);
        QTRY_COMPARE(m_form->cycles, 1);
    }

    void contextMenuOffersOptionsAndExit()
    {
        int shown = 0;
        connect(menu(), &QMenu::aboutToShow, this, [&shown] { ++shown; });
        click(QStringLiteral("3"), 1);
        QTRY_COMPARE(shown, 1);
        const QList<QAction *> actions = menu()->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actions[0]->text(), QStringLiteral("Options"));
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("Exit"));
        QVERIFY(actions[0]->icon().isNull() && actions[0]->shortcut().isEmpty());
        QCOMPARE(m_form->cycles, 0);
        // An open popup holds the mouse and the keyboard, so it is closed before the next test
        // sends input.
        menu()->hide();
    }

    void optionsReleaseTheHotkeyAndTheNewOneWorksAfterOk()
    {
        bool pressedWhileOpen = false;
        whenOptionsOpen([&](OptionsForm *dialog) {
            // The capture hotkey is released while the dialog is open.
            press(QStringLiteral("ctrl+alt+p"));
            QTest::qWait(300);
            pressedWhileOpen = m_form->cycles == 0;
            auto *editor = dialog->findChild<HotkeyEditor *>();
            editor->setFocus();
            // The editor reads the combination from key events, so it needs the focus before the
            // keys are sent.
            QTRY_VERIFY(editor->hasFocus());
            press(QStringLiteral("ctrl+alt+F9"));
            // 0x78 is F9. The press has to arrive before OK is clicked, or the old hotkey would be
            // stored.
            QTRY_COMPARE(editor->virtualKey, 0x78);
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("okButton")),
                              Qt::LeftButton);
        });
        // Returns once OK has closed the dialog, so the callback has finished with the captured
        // locals by then.
        menu()->actions().constFirst()->trigger();
        QVERIFY(pressedWhileOpen);
        QCOMPARE(Settings::instance()->hotkey(), 0x78);

        press(QStringLiteral("ctrl+alt+F9"));
        QTRY_COMPARE(m_form->cycles, 1);
        press(QStringLiteral("ctrl+alt+p"));
        // The count stays at 1, which shows that the old combination was given up and not kept
        // beside the new one.
        QTest::qWait(300);
        QCOMPARE(m_form->cycles, 1);
    }

    void cancelledOptionsArmTheUnchangedHotkey()
    {
        whenOptionsOpen([](OptionsForm *dialog) {
            QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("cancelButton")),
                              Qt::LeftButton);
        });
        // The hotkey is released while the dialog is up, so a cycle after Cancel means it was
        // registered again with the old values.
        menu()->actions().constFirst()->trigger();
        press(QStringLiteral("ctrl+alt+p"));
        QTRY_COMPARE(m_form->cycles, 1);
    }

    void exitWhileOptionsAreOpen()
    {
        whenOptionsOpen([this](OptionsForm *) { menu()->actions().constLast()->trigger(); });
        // This call returns only if Exit also closes the dialog that is open; the icon is gone by
        // then.
        menu()->actions().constFirst()->trigger();
        QVERIFY(!globalTrayIcon);
    }

    void exitRemovesTheIconAndEndsWithZero()
    {
        // Differs from the default of 2, so the line found in the file at the end comes from this
        // call.
        Settings::instance()->setFavLineSize(4);
        // Delayed until the loop runs, since a quit before exec would be lost; the menu is looked
        // up when the timer fires.
        QTimer::singleShot(0, this, [this] { menu()->actions().constLast()->trigger(); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!globalTrayIcon);
        delete m_form;
        m_form = nullptr;
        QFile file(m_home->settingsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("FavLineSize=4"));
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
