#include "capture/highlightedarea.h"
#include "capture/selecttool.h"
#include "core/settings.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

namespace {

// Plays a script such as "press 10 10; move 20 30; release 20 30" on the tool.
void play(SelectTool &tool, const QString &script, Qt::MouseButton button)
{
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = step.simplified().split(QLatin1Char(' '));
        const QPoint position(parts.at(1).toInt(), parts.at(2).toInt());
        if (parts.at(0) == QLatin1String("press"))
            tool.mousePress(
                TestSupport::mouseEvent(QEvent::MouseButtonPress, position, button, button).get());
        else if (parts.at(0) == QLatin1String("move"))
            tool.mouseMove(
                TestSupport::mouseEvent(QEvent::MouseMove, position, Qt::NoButton, button).get());
        else
            tool.mouseRelease(
                TestSupport::mouseEvent(QEvent::MouseButtonRelease, position, button, Qt::NoButton)
                    .get());
    }
}

} // namespace

class TestSelectTool : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    QGraphicsScene m_scene;
    QPixmap m_screenshot;

    SelectTool *newTool()
    {
        return new SelectTool(m_settings->owner(), &m_scene, &m_screenshot, nullptr);
    }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        m_scene.clear();
        m_screenshot = QPixmap(QGuiApplication::primaryScreen()->virtualGeometry().size());
        m_screenshot.fill(Qt::gray);
        TestSupport::clearActiveWindow();
    }

    void cleanup() { m_settings.reset(); }

    void followsTheMouse_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("doubleClickDrawing");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QRect>("selection");
        QTest::addColumn<bool>("hasSelection");
        QTest::addColumn<QRect>("shown"); // the undimmed pixels

        const QRect drag(QPoint(10, 10), QPoint(20, 30));
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            const char *name = button == Qt::LeftButton ? "left" : "right";
            auto row = [&](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(
                           QStringLiteral("%1, %2").arg(QLatin1String(name), QLatin1String(what))))
                       << button;
            };
            // A release ends the drag: the move after it changes nothing.
            row("drag") << false << "press 10 10; move 15 15; move 20 30; release 20 30; move 50 50"
                        << drag << true << drag;
            // With double-click drawing the release does not end it; the next press does.
            row("drag, double-click drawing")
                << true << "press 10 10; move 20 30; release 20 30; move 50 50"
                << QRect(QPoint(10, 10), QPoint(50, 50)) << true
                << QRect(QPoint(10, 10), QPoint(50, 50));
            row("two clicks") << true
                              << "press 10 10; release 10 10; move 20 30; press 25 35; move 60 60"
                              << drag << true << drag;
            row("dragged backwards") << false << "press 30 40; move 10 20; release 10 20"
                                     << QRect(10, 20, 21, 21) << true << QRect(10, 20, 21, 21);
            // A click selects nothing but leaves the last rectangle on show.
            row("click after a drag")
                << false << "press 10 10; move 20 30; release 20 30; press 50 50; release 50 50"
                << QRect(50, 50, 1, 1) << false << drag;
            row("crossing the anchor's column") << false << "press 10 10; move 20 30; move 10 40"
                                                << QRect(10, 10, 1, 31) << false << drag;
            row("beyond the desktop") << false << "press 5 5; move -30 -40" << QRect(0, 0, 6, 6)
                                      << true << QRect(0, 0, 6, 6);
        }
    }

    void followsTheMouse()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, doubleClickDrawing);
        QFETCH(QString, script);
        QFETCH(QRect, selection);
        QFETCH(bool, hasSelection);
        QFETCH(QRect, shown);
        Settings::instance()->setDoubleClickDrawing(doubleClickDrawing);
        SelectTool *tool = newTool();
        QCOMPARE(tool->hasSelection(), false);
        play(*tool, script, button);
        QCOMPARE(tool->selectionRect(), selection);
        QCOMPARE(tool->hasSelection(), hasSelection);
        QCOMPARE(tool->highlightedArea()->area(), shown);
    }

    // The setting is read at every release, not once.
    void doubleClickDrawingIsReadAtEachRelease()
    {
        SelectTool *tool = newTool();
        play(*tool, QStringLiteral("press 10 10; move 20 20"), Qt::LeftButton);
        Settings::instance()->setDoubleClickDrawing(true);
        play(*tool, QStringLiteral("release 20 20; move 30 30"), Qt::LeftButton);
        QCOMPARE(tool->selectionRect(), QRect(QPoint(10, 10), QPoint(30, 30)));
    }

    // The initial selection is exactly the active window, limited to the desktop.
    void startsWithTheActiveWindow_data()
    {
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("selection");
        QTest::newRow("inside") << QRect(100, 50, 400, 300) << QRect(100, 50, 400, 300);
        QTest::newRow("off the top left") << QRect(-50, -20, 400, 300) << QRect(0, 0, 350, 280);
        QTest::newRow("off the bottom right")
            << QRect(desktop.right() - 99, desktop.bottom() - 49, 400, 300)
            << QRect(desktop.right() - 99, desktop.bottom() - 49, 100, 50);
    }

    void startsWithTheActiveWindow()
    {
        QFETCH(QRect, window);
        QFETCH(QRect, selection);
        auto active = TestSupport::showPattern(window, true);
        SelectTool *tool = newTool();
        QVERIFY(tool->hasSelection());
        QCOMPARE(tool->selectionRect(), selection);
        QCOMPARE(tool->highlightedArea()->area(), selection);
    }

    void noActiveWindowSelectsNothing()
    {
        SelectTool *tool = newTool();
        QVERIFY(!tool->hasSelection());
        QVERIFY(tool->highlightedArea()->area().isEmpty());
    }
};

QTEST_MAIN(TestSelectTool)
#include "tst_selecttool.moc"
