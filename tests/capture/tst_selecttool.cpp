#include "capture/overlay/highlightedarea.h"
#include "capture/overlay/selectionsizelabel.h"
#include "capture/tools/selecttool.h"
#include "core/settings.h"
#include "platform/windowparts.h"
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
    // Moves report the button as held even when no press came before. The hover rows use the same
    // moves, so they depend on the tool telling a hover from a drag by the presses it has seen.
    // Any verb but press and move counts as a release.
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

// Lies clear of the two windows below, so a selection equal to it can only be the initial one and
// not the result of hovering.
const QRect kActive(600, 500, 200, 100);
// Overlaps kBelow from 300 200 to 499 399. The scripts use 350 250, inside both, to test which
// window is on top, and 650 450, inside kBelow alone.
const QRect kTop(100, 100, 400, 300);
const QRect kBelow(300, 200, 400, 300);
// Both parts lie within kTop and do not overlap: 150 120 is on the button, 150 300 on the panel,
// and 450 120 is in the window but on neither.
const QRect kButton(120, 110, 80, 30);
const QRect kPanel(100, 150, 250, 250);

// What hovering falls back to where no window is under the pointer.
QRect screen() { return QRect(QPoint(0, 0), QGuiApplication::primaryScreen()->size()); }

// Answers the questions asked so far when told, oldest first, with the first of its parts under
// the point or else the window.
class FakeParts : public WindowParts {
public:
    // Just queues the question. Nothing is emitted from here, so the tool does not get its answer
    // while it is still handling the mouse move.
    void ask(const QPoint &point, const QRectF &window) override
    {
        m_questions.append({point, window});
    }
    void answerOne()
    {
        // An "answer" step is allowed when nothing was asked. Rows use this to show that a tool
        // which has stopped asking also stays put.
        if (m_questions.isEmpty())
            return;
        // Taken off the queue before the signal goes out, so a question asked by a slot in
        // response waits for the next call.
        const auto [point, window] = m_questions.takeFirst();
        for (const QRect &part : {kButton, kPanel}) {
            if (part.contains(point)) {
                emit answered(point, window, QRectF(part));
                return;
            }
        }
        // With no part under the point the window itself is the answer, so the selection stays on
        // the window.
        emit answered(point, window, window);
    }

private:
    // Questions not yet answered, oldest at the front. The point and window are kept with each,
    // because the answer has to repeat them for the tool to recognise a stale one.
    QList<std::pair<QPoint, QRectF>> m_questions;
};

// Steps beyond play(): "ctrl X Y" moves with Ctrl held, "letgo" lets go of Ctrl, "answer" has
// the parts answer one question.
void playWithParts(SelectTool &tool, FakeParts &parts, const QString &script)
{
    // Steps it does not know itself are passed on to play() one at a time, with the left button.
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList words = step.simplified().split(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("ctrl")) {
            const QPointF at(words.at(1).toInt(), words.at(2).toInt());
            // Built by hand because the events of play() are made without a modifier. No button is
            // held, so this is a hover and not a drag.
            QMouseEvent move(QEvent::MouseMove, at, at, Qt::NoButton, Qt::NoButton,
                             Qt::ControlModifier);
            tool.mouseMove(&move);
        } else if (words.at(0) == QLatin1String("letgo")) {
            // Letting go of a key is not a mouse event, so the tool is told by a direct call.
            tool.leaveParts();
        } else if (words.at(0) == QLatin1String("answer")) {
            parts.answerOne();
        } else {
            play(tool, step, Qt::LeftButton);
        }
    }
}

} // namespace

class TestSelectTool : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    QGraphicsScene m_scene;
    // Tools get its address through the context. The label test replaces the pixmap before it
    // makes its tool.
    QPixmap m_screenshot;

    // Fills in just the scene and the screenshot. Call it after the active window is shown: the
    // tool already has its first selection when this returns.
    SelectTool *newTool()
    {
        CaptureContext context;
        context.scene = &m_scene;
        context.screenshot = &m_screenshot;
        return new SelectTool(m_settings->owner(), context);
    }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        m_scene.clear();
        // As large as the whole virtual desktop, since the tests expect selections to be limited
        // to the desktop.
        m_screenshot = QPixmap(QGuiApplication::primaryScreen()->virtualGeometry().size());
        m_screenshot.fill(Qt::gray);
        // Without this a window left active by an earlier test would give the new tool a
        // selection, and followsTheMouse() expects it to start with none.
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

        // A QRect made from two points includes both, so this one is 11 by 21.
        const QRect drag(QPoint(10, 10), QPoint(20, 30));
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            const char *name = button == Qt::LeftButton ? "left" : "right";
            // Starts a row with the button already filled in; the caller must stream the other
            // five columns in their order. The button's name goes into the title so that the left
            // and right rows differ.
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
            // The press at 25 35 ends the selection without moving its corner, which stays at the
            // last move, 20 30.
            row("two clicks") << true
                              << "press 10 10; release 10 10; move 20 30; press 25 35; move 60 60"
                              << drag << true << drag;
            // The anchor becomes the bottom right corner. From 10 to 30 and from 20 to 40 with
            // both ends is 21 by 21.
            row("dragged backwards") << false << "press 30 40; move 10 20; release 10 20"
                                     << QRect(10, 20, 21, 21) << true << QRect(10, 20, 21, 21);
            // A click selects nothing but leaves the last rectangle on show.
            row("click after a drag")
                << false << "press 10 10; move 20 30; release 20 30; press 50 50; release 50 50"
                << QRect(50, 50, 1, 1) << false << drag;
            // Back at x = 10 the rectangle is 1 wide and 31 high, which does not count as a
            // selection, so the last rectangle that did stays on show.
            row("crossing the anchor's column") << false << "press 10 10; move 20 30; move 10 40"
                                                << QRect(10, 10, 1, 31) << false << drag;
            // The pointer is limited to 0 0, and from there to the anchor at 5 5 is 6 pixels each
            // way.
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
        // Compared separately, because the highlight differs from the selection while that is one
        // pixel wide or high.
        QCOMPARE(tool->highlightedArea()->area(), shown);
    }

    // The setting is read at every release, not once.
    void doubleClickDrawingIsReadAtEachRelease()
    {
        SelectTool *tool = newTool();
        play(*tool, QStringLiteral("press 10 10; move 20 20"), Qt::LeftButton);
        // Switched on when the drag is already under way. A tool that had noted the setting when
        // it was made or at the press would end the drag at the release and stay at 20 20.
        Settings::instance()->setDoubleClickDrawing(true);
        play(*tool, QStringLiteral("release 20 20; move 30 30"), Qt::LeftButton);
        QCOMPARE(tool->selectionRect(), QRect(QPoint(10, 10), QPoint(30, 30)));
    }

    // Hovering selects the window under the pointer once it moves; a click keeps that window, a
    // drag selects freely, another tool ends it.
    void hoverSnapsToWindows_data()
    {
        QTest::addColumn<bool>("doubleClickDrawing");
        QTest::addColumn<bool>("pointerKnown");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QRect>("selection");

        // The pointer was given as 50 50, so a move to the same place is no movement and the
        // active window stays selected.
        QTest::newRow("pointer still: the active window")
            << false << true << "move 50 50" << kActive;
        // This point is in both windows, so the first in the list has to win.
        QTest::newRow("topmost under the pointer")
            << false << true << "move 50 50; move 350 250" << kTop;
        // One motion event, as a flick or a tablet may give.
        QTest::newRow("the first move counts") << false << true << "move 650 450" << kBelow;
        // Where the overlay cannot ask, the first move only tells where the pointer is.
        QTest::newRow("pointer unknown: the first move tells where it is")
            << false << false << "move 650 450" << kActive;
        QTest::newRow("pointer unknown: hovering starts with the second move")
            << false << false << "move 650 450; move 350 250" << kTop;
        QTest::newRow("the one below") << false << true << "move 640 440; move 650 450" << kBelow;
        QTest::newRow("no window: the screen")
            << false << true << "move 650 450; move 1000 20" << screen();
        // The last move crosses kTop, which would be selected if hovering went on after the click.
        QTest::newRow("click keeps it")
            << false << true
            << "move 640 440; move 650 450; press 650 450; release 650 450; move 350 250" << kBelow;
        // The pointer moves by 2 and 1 pixels between press and release, which must still pass for
        // a click.
        QTest::newRow("shaky click keeps it")
            << false << true
            << "move 640 440; move 650 450; press 650 450; move 652 451; release 652 451; "
               "move 350 250"
            << kBelow;
        // The selection starts at the press, not at a corner of the window hovered before.
        QTest::newRow("drag selects freely")
            << false << true
            << "move 640 440; move 650 450; press 650 450; move 700 480; move 760 520; "
               "release 760 520"
            << QRect(QPoint(650, 450), QPoint(760, 520));
        // In this mode the press at 10 10 starts a free selection instead of keeping the hovered
        // window. The release leaves it open and the press at 20 30 closes it.
        QTest::newRow("press-move-press drawing: a press starts the selection")
            << true << true << "move 650 450; press 10 10; release 10 10; move 20 30; press 20 30"
            << QRect(QPoint(10, 10), QPoint(20, 30));
    }

    void hoverSnapsToWindows()
    {
        QFETCH(bool, doubleClickDrawing);
        QFETCH(bool, pointerKnown);
        QFETCH(QString, script);
        QFETCH(QRect, selection);
        Settings::instance()->setDoubleClickDrawing(doubleClickDrawing);
        // Kept in a variable so that the window stays open until the test ends.
        auto active = TestSupport::showPattern(kActive, true);
        SelectTool *tool = newTool();
        QCOMPARE(tool->selectionRect(), kActive);
        // Windows are listed from the top down, followed by the screens to fall back on. An empty
        // optional stands for a pointer whose position is not known.
        tool->snapTo(SnapTargets({kTop, kBelow}, {screen()}),
                     pointerKnown ? std::optional(QPoint(50, 50)) : std::nullopt);
        play(*tool, script, Qt::LeftButton);
        QCOMPARE(tool->selectionRect(), selection);
        QCOMPARE(tool->highlightedArea()->area(), selection);
    }

    void anotherToolEndsHovering()
    {
        SelectTool *tool = newTool();
        tool->snapTo(SnapTargets({kTop}, {screen()}), QPoint(50, 50));
        play(*tool, QStringLiteral("move 340 240; move 350 250"), Qt::LeftButton);
        tool->deactivate();
        tool->activate();
        // Would select the whole screen if hovering had resumed when the tool was activated again.
        play(*tool, QStringLiteral("move 1000 20"), Qt::LeftButton);
        QCOMPARE(tool->selectionRect(), kTop);
    }

    // The initial selection is exactly the active window, limited to the desktop.
    void startsWithTheActiveWindow_data()
    {
        const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QRect>("selection");
        QTest::newRow("inside") << QRect(100, 50, 400, 300) << QRect(100, 50, 400, 300);
        // The part left of and above the desktop is cut off, not shifted: 400 less 50 leaves 350,
        // and 300 less 20 leaves 280.
        QTest::newRow("off the top left") << QRect(-50, -20, 400, 300) << QRect(0, 0, 350, 280);
        // right() and bottom() are the last pixels inside, so starting 99 and 49 before them
        // leaves 100 by 50 on the desktop.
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

    // The size in image pixels sits just outside a corner of the selection, on the dimmed part,
    // and stays on the desktop; only a selection that leaves no room has it inside.
    void sizeLabelBesideTheSelection_data()
    {
        const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
        // The last column and row on the desktop, not its width and height, because the scripts
        // take pixel positions.
        const int right = desktop.width() - 1;
        const int bottom = desktop.height() - 1;
        QTest::addColumn<QString>("script");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("where");
        QTest::newRow("room above") << "press 100 100; move 399 299" << 1.0 << "300 \u00d7 200"
                                    << "above";
        QTest::newRow("dragged backwards")
            << "press 399 299; move 100 100" << 1.0 << "300 \u00d7 200"
            << "above";
        // The text counts image pixels, twice the logical 300 by 200, while the script and the
        // label's place stay logical.
        QTest::newRow("scaled screen") << "press 100 100; move 399 299" << 2.0 << "600 \u00d7 400"
                                       << "above";
        // A selection that starts at y = 0 has no room above it, so the label moves below.
        QTest::newRow("at the top edge") << "press 100 0; move 399 299" << 1.0 << "300 \u00d7 300"
                                         << "below";
        // Just 10 pixels wide and against the right edge: a label wider than that has to reach out
        // to the left to stay on the desktop.
        QTest::newRow("at the right edge")
            << QStringLiteral("press %1 100; move %2 199").arg(right - 9).arg(right) << 1.0
            << "10 \u00d7 100"
            << "above";
        QTest::newRow("whole desktop")
            << QStringLiteral("press 0 0; move %1 %2").arg(right).arg(bottom) << 1.0
            << QStringLiteral("%1 \u00d7 %2").arg(desktop.width()).arg(desktop.height())
            << "inside";
    }

    void sizeLabelBesideTheSelection()
    {
        QFETCH(QString, script);
        QFETCH(qreal, ratio);
        QFETCH(QString, text);
        QFETCH(QString, where);
        // Enlarged by the ratio and then given that ratio, so its logical size stays that of the
        // desktop. Has to be done before the tool is made.
        m_screenshot = QPixmap(m_screenshot.size() * ratio);
        m_screenshot.setDevicePixelRatio(ratio);
        SelectTool *tool = newTool();
        play(*tool, script, Qt::LeftButton);
        SelectionSizeLabel *label = tool->sizeLabel();
        QVERIFY(!label->isVisible());
        QVERIFY(label->boundingRect().isEmpty()); // not laid out while hidden
        label->show();
        QCOMPARE(label->text(), text);
        const QRect box = label->sceneBoundingRect().toRect();
        const QRect selection = tool->selectionRect();
        // One pixel larger than the selection on each side. A label above or below must clear this
        // frame, not just the selection.
        const QRect frame = selection.adjusted(-1, -1, 1, 1);
        QVERIFY(!box.isEmpty());
        QVERIFY(QRect(QPoint(0, 0), m_screenshot.deviceIndependentSize().toSize()).contains(box));
        // Above, the label may start further left than the frame, as it must at the right edge;
        // below, it has to line up with the frame exactly.
        if (where == QLatin1String("above"))
            QVERIFY(box.bottom() < frame.top() && box.left() <= frame.left() + 1);
        else if (where == QLatin1String("below"))
            QVERIFY(box.top() > frame.bottom() && box.left() == frame.left());
        else
            QVERIFY(selection.contains(box));

        // It follows the selection while it is shown.
        play(*tool, QStringLiteral("release 0 0; press 200 300; move 250 330"), Qt::LeftButton);
        // From 200 300 to 250 330 is 51 by 31 logical pixels, shown as 102 by 62 at ratio 2.
        QCOMPARE(label->text(),
                 QStringLiteral("%1 \u00d7 %2").arg(int(51 * ratio)).arg(int(31 * ratio)));
        // The new selection starts at y = 300 and its frame at 299, so the label has to be above
        // both.
        QVERIFY(label->sceneBoundingRect().toRect().bottom() < 299);
    }

    void noActiveWindowSelectsNothing()
    {
        // init() has cleared the active window, and snapTo() is not called, so the tool has
        // nothing to select.
        SelectTool *tool = newTool();
        QVERIFY(!tool->hasSelection());
        QVERIFY(tool->highlightedArea()->area().isEmpty());
    }

    // Moving with Ctrl held selects the part under the pointer once it is told, the window until
    // then; an answer for a place the pointer has left, or after Ctrl was let go, changes nothing.
    void ctrlSnapsToParts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QRect>("selection");

        // The first move only tells where the pointer is.
        const QString start = QStringLiteral("move 140 120; ");
        QTest::newRow("the part under the pointer") << start + "ctrl 150 120; answer" << kButton;
        QTest::newRow("the window until told") << start + "ctrl 150 120" << kTop;
        // The answer here is the window itself, so being answered changes nothing to see.
        QTest::newRow("no part: the window") << start + "ctrl 450 120; answer" << kTop;
        // The second place is still on the button, and no further answer is played, so the part
        // must be kept without one.
        QTest::newRow("moving on the part keeps it")
            << start + "ctrl 150 120; answer; ctrl 160 125" << kButton;
        QTest::newRow("moving to another window: that window")
            << start + "ctrl 150 120; answer; ctrl 650 450" << kBelow;
        // The one answer played is for the older question, about the button, while the pointer is
        // on the panel. It must be dropped, leaving the window.
        QTest::newRow("an answer for a place left")
            << start + "ctrl 150 120; ctrl 150 300; answer" << kTop;
        // Needs the tool to ask again at the second place without waiting for the first answer.
        QTest::newRow("then the newer one")
            << start + "ctrl 150 120; ctrl 150 300; answer; answer" << kPanel;
        QTest::newRow("letting go of Ctrl: the window")
            << start + "ctrl 150 120; answer; letgo" << kTop;
        QTest::newRow("an answer after letting go")
            << start + "ctrl 150 120; letgo; answer" << kTop;
        // A plain move ends the part even though the pointer is still over the button.
        QTest::newRow("moving without Ctrl: the window")
            << start + "ctrl 150 120; answer; move 151 121; answer" << kTop;
        // The click settles the selection: neither letting go of Ctrl, nor moving with or without
        // it, nor a further answer may change it.
        QTest::newRow("a click keeps the part")
            << start + "ctrl 150 120; answer; press 150 120; release 150 120; letgo; "
                       "move 650 450; ctrl 660 460; answer"
            << kButton;
        QTest::newRow("a drag selects freely")
            << start + "ctrl 150 120; answer; press 150 120; move 200 180; move 260 220; "
                       "release 260 220"
            << QRect(QPoint(150, 120), QPoint(260, 220));
    }

    void ctrlSnapsToParts()
    {
        QFETCH(QString, script);
        QFETCH(QRect, selection);
        SelectTool *tool = newTool();
        FakeParts parts;
        // The tool is given the address of a local object, so it must not be driven after this
        // test returns.
        tool->snapTo(SnapTargets({kTop, kBelow}, {screen()}), QPoint(50, 50), &parts);
        playWithParts(*tool, parts, script);
        QCOMPARE(tool->selectionRect(), selection);
        QCOMPARE(tool->highlightedArea()->area(), selection);
    }
};

QTEST_MAIN(TestSelectTool)
#include "tst_selecttool.moc"
