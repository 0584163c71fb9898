/*
 * Runs the capture overlay on a real X screen over a window with a known pattern, so that each
 * pixel of a result can be traced to its place on the desktop. init clears the active window, and
 * a test then opens the overlay, drags a selection or picks a tool, and looks at the scene, the
 * screen or the resulting image. Some input goes through xdotool and some straight to the view's
 * viewport; the first kind arrives later and is polled for. The scene holds three items of its
 * own, the desktop, the highlighted area and the size label, so item counts start at 3.
 */
#include "capture/items/pixelatedarea.h"
#include "capture/menu/drawingmenu.h"
#include "capture/overlay/captureform.h"
#include "capture/overlay/darkening.h"
#include "capture/overlay/highlightedarea.h"
#include "capture/overlay/myqgraphicsview.h"
#include "capture/overlay/selectionsizelabel.h"
#include "capture/tools/selecttool.h"
#include "capture/tools/toolbase.h"
#include "capture/tools/tooltable.h"
#include "core/settings.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QtTest>

namespace {

void xdotool(const QString &command)
{
    // The command is split at single spaces, so no argument can contain one. Several actions in
    // one command run in order within one xdotool process.
    QVERIFY(TestSupport::xdotool(command.split(QLatin1Char(' '))));
}

// What the user drew: the desktop, the highlighted area and its size are not selectable.
QList<QGraphicsItem *> drawn(QGraphicsScene *scene)
{
    QList<QGraphicsItem *> items;
    // Ascending order puts the bottom item first, so the list follows the order of drawing and can
    // be compared with an earlier list.
    for (QGraphicsItem *item : scene->items(Qt::AscendingOrder)) {
        if (item->flags() & QGraphicsItem::ItemIsSelectable)
            items.append(item);
    }
    return items;
}

// Every pixel of the image is the pattern of the screen from origin on, or red.
bool patternOrRed(const QImage &image, QPoint origin)
{
    // This format makes pixel() return full alpha, so values compare equal to those from qRgb.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            // Image position 0,0 is origin on the screen; with origin 30,40 the pixel at 5,6 must
            // have the pattern's colour for 35,46.
            if (pixel != qRgb(255, 0, 0) &&
                pixel != TestSupport::patternColor(x + origin.x(), y + origin.y()))
                return false;
        }
    }
    return true;
}

} // namespace

class TestCaptureForm : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<QWidget> m_pattern;

    // The overlay on screen with the keyboard, as the capture cycle runs it.
    std::unique_ptr<CaptureForm> openForm()
    {
        auto form = std::make_unique<CaptureForm>(nullptr);
        form->show();
        // QVERIFY returns without a value and cannot be used in a function that returns the form,
        // so a missing focus is only logged here.
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("the overlay did not get the keyboard");
        return form;
    }

    static MyQGraphicsView *view(CaptureForm &form) { return form.findChild<MyQGraphicsView *>(); }
    // Looked up each time and not kept, because clear() removes the scene and restart() makes a
    // new one.
    static QGraphicsScene *scene(CaptureForm &form) { return form.findChild<QGraphicsScene *>(); }
    static SelectTool *selectTool(CaptureForm &form) { return form.findChild<SelectTool *>(); }
    static DrawingMenu *menu(CaptureForm &form) { return form.findChild<DrawingMenu *>(); }

    static QString labelText(CaptureForm &form)
    {
        for (QGraphicsItem *item : scene(form)->items()) {
            // The cast goes by the item's type number, so it finds plain text items; the result is
            // empty when there is none.
            if (auto *label = qgraphicsitem_cast<QGraphicsTextItem *>(item))
                return label->toPlainText();
        }
        return {};
    }

    // A window of another client, where the overlay hovers (it leaves its own program's windows
    // out).
    static void showOtherClientsWindow(QProcess &process, const QRect &geometry)
    {
        // The geometry becomes X's notation, for instance 400x300+700+300 for a window of 400 by
        // 300 at 700,300.
        process.start(QStringLiteral("xmessage"),
                      {QStringLiteral("-title"), QStringLiteral("other client"),
                       QStringLiteral("-geometry"),
                       QStringLiteral("%1x%2+%3+%4")
                           .arg(geometry.width())
                           .arg(geometry.height())
                           .arg(geometry.x())
                           .arg(geometry.y()),
                       QStringLiteral(" ")});
        // The process may be up long before its window is, so this polls until a search for the
        // visible title prints an id.
        QVERIFY(QTest::qWaitFor([] {
            return !TestSupport::run(QStringLiteral("xdotool"),
                                     {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                      QStringLiteral("--name"), QStringLiteral("^other client$")})
                        .trimmed()
                        .isEmpty();
        }));
        QTest::qWait(200);
    }

    // The selection is that window, with the border that X draws around it.
    static bool isWindow(const QRect &selection, const QRect &geometry)
    {
        // The border may add up to 2 pixels to the width and to the height, so 400 by 300 passes
        // as up to 402 by 302.
        return selection.contains(geometry) && selection.width() - geometry.width() <= 2 &&
               selection.height() - geometry.height() <= 2;
    }

    // The pointer moves over the overlay as the view reports it, one event a step.
    static void hover(CaptureForm &form, const QList<QPoint> &steps)
    {
        for (const QPoint &step : steps)
            QTest::mouseMove(view(form)->viewport(), step);
    }

    // The size label's box is on the screen itself, not just in the scene.
    static bool labelOnScreen(const QRect &box)
    {
        const QImage screen = QGuiApplication::primaryScreen()
                                  ->grabWindow(0, box.x(), box.y(), box.width(), box.height())
                                  .toImage();
        // Samples the point one pixel in from the left and bottom edges of the box, which has the
        // label's background colour.
        return screen.pixel(1, box.height() - 2) == qRgb(0x00, 0x66, 0x99);
    }

    static void drag(CaptureForm &form, QPoint from, QPoint to)
    {
        TestSupport::drag(view(form)->viewport(), from, to);
    }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        TestSupport::clearActiveWindow();
        m_pattern = TestSupport::showPattern(QRect(0, 0, 640, 480));
        // Cleared again because showing the pattern may make a window active, and the overlay
        // would then start with that window highlighted.
        TestSupport::clearActiveWindow();
    }

    void cleanup()
    {
        m_pattern.reset();
        m_settings.reset();
    }

    void grabsTheDesktopAndDimsIt()
    {
        auto form = openForm();
        const QImage shot = form->screenshot().toImage();
        // What the overlay paints, its background darkened as it is painted.
        const QImage dimmed = form->grab().toImage();
        QCOMPARE(shot.size(), QGuiApplication::primaryScreen()->virtualGeometry().size());
        QCOMPARE(form->geometry(), QGuiApplication::primaryScreen()->virtualGeometry());
        QVERIFY(TestSupport::showsPattern(shot.copy(0, 0, 640, 480), QPoint(0, 0)));
        // Black at alpha 100 over the screen.
        const QColor original = shot.pixelColor(100, 100);
        const QColor darkened = dimmed.pixelColor(100, 100);
        // Black at alpha 100 leaves 155 of 255 parts, so a channel of 200 becomes 121; one step
        // either way is allowed for rounding.
        QVERIFY(qAbs(darkened.red() - original.red() * 155 / 255) <= 1);
        QVERIFY(qAbs(darkened.blue() - original.blue() * 155 / 255) <= 1);
        QVERIFY(!selectTool(*form)->hasSelection());
    }

    // Real pointer and keyboard: the sent image is the screen's own pixels, undimmed.
    void sendsTheDraggedRectangle_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QString>("key");
        QTest::newRow("forwards, Return") << QPoint(10, 10) << QPoint(20, 30) << "Return";
        QTest::newRow("backwards, keypad Enter") << QPoint(20, 30) << QPoint(10, 10) << "KP_Enter";
    }

    void sendsTheDraggedRectangle()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QString, key);
        auto form = openForm();
        // The stop at 15,15 gives the overlay a move with the button down before the pointer
        // reaches its end point.
        xdotool(
            QStringLiteral("mousemove %1 %2 mousedown 1 mousemove 15 15 mousemove %3 %4 mouseup 1")
                .arg(from.x())
                .arg(from.y())
                .arg(to.x())
                .arg(to.y()));
        // Both rows expect the same rectangle, so a backwards drag has to be put in order.
        QTRY_COMPARE(selectTool(*form)->selectionRect(), QRect(QPoint(10, 10), QPoint(20, 30)));
        xdotool(QStringLiteral("key ") + key);
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(form->sendAccepted);
        // Both corners belong to the selection: 10 to 20 is 11 pixels wide and 10 to 30 is 21
        // high.
        QCOMPARE(form->resultPixmap.size(), QSize(11, 21));
        QVERIFY(TestSupport::showsPattern(form->resultPixmap.toImage(), QPoint(10, 10)));
    }

    // The selection's own pixels with what was drawn on it, without selection outlines.
    void sendRendersJustTheSelection()
    {
        auto form = openForm();
        // Covers x 30 to 330 and y 40 to 240, which gives 301 by 201 pixels; a scene point minus
        // 30,40 is its place in the image.
        drag(*form, QPoint(30, 40), QPoint(330, 240));
        QPen red(QColor(255, 0, 0), 3);
        QGraphicsLineItem *line = scene(*form)->addLine(QLineF(20, 100, 200, 100), red);
        QGraphicsLineItem *other = scene(*form)->addLine(QLineF(100, 60, 300, 220), red);
        for (QGraphicsLineItem *item : {line, other}) {
            item->setFlag(QGraphicsItem::ItemIsSelectable);
            // Selected items are painted with an outline, which must not reach the sent image.
            item->setSelected(true);
        }
        form->Send();
        QVERIFY(form->sendAccepted);
        const QImage result = form->resultPixmap.toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(result.size(), QSize(301, 201));
        // Image 0,60 is scene 30,100. The line begins at x 20, outside the selection, so it must
        // be cut at the image's edge.
        QCOMPARE(result.pixel(0, 60), qRgb(255, 0, 0));   // the first line at y 100
        QCOMPARE(result.pixel(170, 60), qRgb(255, 0, 0)); // its end, x 200
        // Image x 180 is scene x 210, past the end of the line at 200, so the desktop has to show
        // again.
        QCOMPARE(result.pixel(180, 60), TestSupport::patternColor(210, 100));
        QCOMPARE(result.pixel(70, 20), qRgb(255, 0, 0)); // the other line from 100,60
        // The scan of the whole image catches what the samples miss, such as a selection outline
        // or a dimmed pixel.
        for (int y = 0; y < result.height(); ++y) {
            for (int x = 0; x < result.width(); ++x) {
                const QRgb pixel = result.pixel(x, y);
                if (pixel != qRgb(255, 0, 0) && pixel != TestSupport::patternColor(x + 30, y + 40))
                    QFAIL(qPrintable(QStringLiteral("stray pixel at %1,%2").arg(x).arg(y)));
            }
        }
    }

    void sendsTheActiveWindowRightAway()
    {
        auto window = TestSupport::showPattern(QRect(100, 50, 400, 300), true);
        // Built after the window became active, because the overlay takes the active window as its
        // first selection. It is never shown, so Send has to work without a drag or a visible
        // overlay.
        CaptureForm form(nullptr);
        form.Send();
        QVERIFY(form.sendAccepted);
        QCOMPARE(form.resultPixmap.size(), QSize(400, 300));
        QVERIFY(TestSupport::showsPattern(form.resultPixmap.toImage(), QPoint(100, 50)));
    }

    // One window serves capture after capture; nothing of the last capture survives a restart.
    void restartStartsAfreshInTheSameWindow()
    {
        auto form = openForm();
        const WId window = form->winId();
        drag(*form, QPoint(30, 40), QPoint(330, 240));
        DrawingMenu *drawingMenu = menu(*form);
        drawingMenu->findChild<QPushButton *>(QStringLiteral("arrow"))->click();
        // Moved off its starting place, so the later check of 50,50 shows that restart puts it
        // back.
        drawingMenu->move(300, 200);
        drag(*form, QPoint(20, 100), QPoint(200, 100));
        drag(*form, QPoint(20, 150), QPoint(200, 150));
        form->Undo(); // one step to redo, one to undo: both belong to this capture only
        form->Send();
        QVERIFY(form->sendAccepted);
        form->clear();
        // The screenshot and the scene are gone between captures, while the window, its tools and
        // its menu remain.
        QVERIFY(form->screenshot().isNull());
        QVERIFY(!scene(*form));

        // Opened after clear() and before restart(), so the final image is right only if restart
        // takes a new screenshot and looks for the active window again.
        auto active = TestSupport::showPattern(QRect(200, 150, 400, 300), true);
        QVERIFY(!drawingMenu->isVisible()); // not even when its show was still on its way
        form->restart();
        QVERIFY(!form->sendAccepted);
        QVERIFY(form->resultPixmap.isNull());
        QCOMPARE(form->currentTool(), selectTool(*form));
        QCOMPARE(menu(*form), drawingMenu);
        QCOMPARE(drawingMenu->pos(), QPoint(50, 50));
        QVERIFY(drawingMenu->findChild<QPushButton *>(QStringLiteral("selection"))->isChecked());
        // The desktop, the highlighted area and its size.
        QCOMPARE(scene(*form)->items().size(), 3);
        // Items or undo steps kept from the last capture would change the count here; with an
        // empty history both calls do nothing.
        form->Redo();
        form->Undo();
        QCOMPARE(scene(*form)->items().size(), 3);
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The same window id shows that the native window was reused and not created again.
        QCOMPARE(form->winId(), window);
        form->Send();
        QVERIFY(form->sendAccepted);
        QCOMPARE(form->resultPixmap.size(), QSize(400, 300));
        QVERIFY(TestSupport::showsPattern(form->resultPixmap.toImage(), QPoint(200, 150)));
    }

    void noActiveWindowSendsNothing()
    {
        CaptureForm form(nullptr);
        // With no active window nothing is highlighted, so Send has no area to compose and leaves
        // both results unset.
        QVERIFY(selectTool(form)->highlightedArea()->area().isEmpty());
        form.Send();
        QVERIFY(!form.sendAccepted);
        QVERIFY(form.resultPixmap.isNull());
    }

    void zeroSizedSelectionSendsNothing()
    {
        auto form = openForm();
        // Start and end share x 10, so the drag is 40 pixels high but has no width, and that
        // counts as no selection.
        drag(*form, QPoint(10, 10), QPoint(10, 50));
        form->Send();
        QVERIFY(!form->sendAccepted);
        QVERIFY(form->resultPixmap.isNull());
    }

    // A drag repaints the strips that change, not the whole selection or the whole desktop.
    void dragRepaintsOnlyWhatChanged()
    {
        auto form = openForm();
        QWidget *viewport = view(*form)->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(viewport, QPoint(400, 300));
        // Lets the paints from the first moves finish before the recorder is attached, so that it
        // sees the next move alone.
        QTest::qWait(50);
        TestSupport::PaintRecorder recorder(viewport);
        QTest::mouseMove(viewport, QPoint(402, 301));
        QTRY_VERIFY(!recorder.painted.isEmpty());
        // The right edge goes from 400 to 402, so 401,200 changes. The point 250,200 is inside
        // both selections and 1000,800 is outside both, so neither needs painting.
        QVERIFY(recorder.painted.contains(QPoint(401, 200)));
        QVERIFY(!recorder.painted.contains(QPoint(250, 200)));
        QVERIFY(!recorder.painted.contains(QPoint(1000, 800)));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(402, 301));
    }

    // Stretching a line or an arrow repaints what the item covered before and after each move;
    // stretching an outline repaints along the outline only, not what it encloses.
    void stretchingRepaintsOnlyTheItem_data()
    {
        QTest::addColumn<int>("tool");
        QTest::addColumn<QPoint>("moved");
        QTest::addColumn<QPoint>("inside");
        // The end moves from 300,150 to 310,160 and 305,155 lies halfway between. The empty point
        // means that there is no inside to check.
        QTest::newRow("line") << 3 << QPoint(305, 155) << QPoint();
        QTest::newRow("arrow") << 4 << QPoint(305, 155) << QPoint();
        // The new shape spans 100,100 to 310,160, so 310,130 is the middle of its right edge,
        // which a rectangle and an ellipse both touch. The point 200,125 is the centre of the old
        // shape and far from either outline.
        QTest::newRow("rectangle") << 6 << QPoint(310, 130) << QPoint(200, 125);
        QTest::newRow("ellipse") << 7 << QPoint(310, 130) << QPoint(200, 125);
        QTest::newRow("pen") << 8 << QPoint(305, 155) << QPoint();
        QTest::newRow("highlighter") << 9 << QPoint(305, 155) << QPoint();
    }

    void stretchingRepaintsOnlyTheItem()
    {
        QFETCH(int, tool);
        QFETCH(QPoint, moved);
        QFETCH(QPoint, inside);
        auto form = openForm();
        form->setTool(tool);
        QWidget *viewport = view(*form)->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(100, 100));
        QTest::mouseMove(viewport, QPoint(300, 150));
        QTest::qWait(50);
        TestSupport::PaintRecorder recorder(viewport);
        QTest::mouseMove(viewport, QPoint(310, 160));
        QTRY_VERIFY(!recorder.painted.isEmpty());
        QVERIFY(recorder.painted.contains(moved));
        QVERIFY(!recorder.painted.contains(QPoint(600, 400)));
        // The item spans 210 pixels, from 100 to 310, so a limit of 300 leaves room for pen width
        // and arrow head but not for the whole view.
        QVERIFY(recorder.painted.boundingRect().width() < 300);
        if (!inside.isNull())
            QVERIFY(!recorder.painted.contains(inside));
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(310, 160));
    }

    // The menu's buttons choose the overlay's tools: who gets the mouse first and the cursor.
    void menuChoosesTools_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tool");
        // True means that the scene sees the mouse first, as moving items and editing text need;
        // with false the tool draws.
        QTest::addColumn<bool>("forwardToScene");
        QTest::addColumn<Qt::CursorShape>("cursor");
        QTest::newRow("pointer") << "pointer"
                                 << "PointerTool" << true << Qt::ArrowCursor;
        QTest::newRow("selection") << "selection"
                                   << "SelectTool" << false << Qt::CrossCursor;
        QTest::newRow("text") << "text"
                              << "TextTool" << true << Qt::IBeamCursor;
        QTest::newRow("line") << "line"
                              << "LineTool" << false << Qt::CrossCursor;
        QTest::newRow("arrow") << "arrow"
                               << "ArrowTool" << false << Qt::CrossCursor;
        // Two buttons share one tool class here, as the pen and the highlighter do below, so the
        // class name cannot tell which of the pair was chosen.
        for (const char *button : {"rectangle", "ellipse"})
            QTest::newRow(button) << button << "ShapeTool" << false << Qt::CrossCursor;
        for (const char *button : {"pen", "highlighter"})
            QTest::newRow(button) << button << "PenTool" << false << Qt::CrossCursor;
        QTest::newRow("pixelate") << "pixelate"
                                  << "PixelateTool" << false << Qt::CrossCursor;
        QTest::newRow("marker") << "marker"
                                << "MarkerTool" << false << Qt::CrossCursor;
    }

    void menuChoosesTools()
    {
        QFETCH(QString, button);
        QFETCH(QString, tool);
        QFETCH(bool, forwardToScene);
        QFETCH(Qt::CursorShape, cursor);
        auto form = openForm();
        const auto click = [&](const QString &name) {
            menu(*form)->findChild<QPushButton *>(name)->click();
        };
        // Another tool is chosen first, so the button under test has to make a real change.
        // Without this the selection row would pass on the tool that is active at the start.
        click(button == QLatin1String("text") ? QStringLiteral("pointer") : QStringLiteral("text"));
        click(button);
        // The class is compared by its name from the meta object, so the test does not need every
        // tool's header.
        QCOMPARE(QLatin1String(form->currentTool()->metaObject()->className()), tool);
        QCOMPARE(view(*form)->forwardToScene, forwardToScene);
        QCOMPARE(view(*form)->cursor().shape(), cursor);
    }

    // A kept overlay follows the windows under the pointer on every capture, whatever tool the
    // last one ended with.
    void hoversOnEveryCapture_data()
    {
        QTest::addColumn<QString>("lastTool");
        QTest::newRow("selection") << "selection";
        QTest::newRow("arrow") << "arrow";
        QTest::newRow("pointer") << "pointer";
    }

    void hoversOnEveryCapture()
    {
        QFETCH(QString, lastTool);
        const QRect window(700, 300, 400, 300);
        QProcess other;
        // A failed check returns from the function early; the guard stops the other client even
        // then.
        const auto stop = qScopeGuard([&] { TestSupport::stopProcess(other); });
        showOtherClientsWindow(other, window);
        auto form = openForm();
        menu(*form)->findChild<QPushButton *>(lastTool)->click();
        xdotool(QStringLiteral("key Escape"));
        QTRY_VERIFY(!form->isVisible());
        // The order matters: clear() ends the old capture, restart() takes the new screenshot, and
        // only then is the window shown.
        form->clear();
        form->restart();
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // The first point is outside the other window, which covers x 700 to 1099 and y 300 to
        // 599, and the second is inside it, so the pointer is seen to enter.
        hover(*form, {QPoint(1500, 900), QPoint(800, 400)});
        QTRY_VERIFY2(isWindow(selectTool(*form)->selectionRect(), window),
                     qPrintable(QDebug::toString(selectTool(*form)->selectionRect())));
    }

    // Hovering from the active window onto another moves the size with the selection: the
    // screen shows one label, beside the new selection.
    void sizeLabelFollowsTheHoveredWindow()
    {
        const QRect window(700, 300, 400, 300);
        QProcess other;
        const auto stop = qScopeGuard([&] { TestSupport::stopProcess(other); });
        showOtherClientsWindow(other, window);
        auto active = TestSupport::showPattern(QRect(1300, 500, 400, 300), true);
        auto form = openForm();
        SelectionSizeLabel *label = selectTool(*form)->sizeLabel();
        QTRY_VERIFY(label->isVisible());
        const QRect first = label->sceneBoundingRect().toRect();
        // The active window starts at y 500, so the label sits above it.
        QVERIFY(first.bottom() < 500);
        // Waits until the label is really painted at its first place; otherwise its absence there
        // later would prove nothing.
        QTRY_VERIFY(labelOnScreen(first));
        hover(*form, {QPoint(800, 400), QPoint(810, 410)});
        QTRY_VERIFY2(isWindow(selectTool(*form)->selectionRect(), window),
                     qPrintable(QDebug::toString(selectTool(*form)->selectionRect())));
        const QRect moved = label->sceneBoundingRect().toRect();
        QVERIFY(!moved.intersects(first));
        QTRY_VERIFY(labelOnScreen(moved));
        // The old place is checked after a pause, so a late repaint that brought the label back
        // would be seen.
        QTest::qWait(300);
        QVERIFY(!labelOnScreen(first));
    }

    // Esc cancels from the overlay and from the menu window, also inside the modal loop.
    void escapeCancels_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("overlay") << false;
        QTest::newRow("drawing menu") << true;
    }

    void escapeCancels()
    {
        QFETCH(bool, fromMenu);
        CaptureForm form(nullptr);
        bool pressed = false;
        // exec() blocks, so the steps are queued beforehand and run from inside its loop; the
        // captured locals outlive that loop.
        QTimer::singleShot(0, &form, [&] {
            QWidget *target = fromMenu ? static_cast<QWidget *>(menu(form)) : &form;
            // The menu appears once the overlay is on screen.
            if (!QTest::qWaitFor([&] { return target->isVisible(); }) ||
                !QTest::qWaitForWindowExposed(target))
                return;
            target->activateWindow();
            if (QTest::qWaitForWindowActive(target)) {
                // With a selection in place Send would succeed, so the empty result below comes
                // from Escape and not from a lack of selection.
                drag(form, QPoint(10, 10), QPoint(40, 40));
                pressed = TestSupport::xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            }
        });
        // Should the steps above give up early, this ends the loop and pressed, still false, fails
        // the test.
        QTimer::singleShot(5000, &form, &QDialog::reject); // never hang
        form.exec();
        QVERIFY(pressed);
        QVERIFY(!form.sendAccepted);
        QVERIFY(form.resultPixmap.isNull());
    }

    void tabTogglesTheMenu_data()
    {
        QTest::addColumn<bool>("showMenuByDefault");
        QTest::newRow("shown by default") << true;
        QTest::newRow("hidden by default") << false;
    }

    void tabTogglesTheMenu()
    {
        QFETCH(bool, showMenuByDefault);
        // Set before the overlay is built, since the first state of the menu depends on it.
        Settings::instance()->setShowMenuByDefault(showMenuByDefault);
        auto form = openForm();
        QCOMPARE(form->currentTool(), selectTool(*form));
        // The menu follows the overlay with a short delay; the pause lets it appear, and in the
        // hidden row gives it the chance to appear wrongly.
        QTest::qWait(50);
        QCOMPARE(menu(*form)->isVisible(), showMenuByDefault);
        QCOMPARE(menu(*form)->pos(), QPoint(50, 50));
        xdotool(QStringLiteral("key Tab"));
        QTRY_COMPARE(menu(*form)->isVisible(), !showMenuByDefault);
        xdotool(QStringLiteral("key Tab"));
        QTRY_COMPARE(menu(*form)->isVisible(), showMenuByDefault);
        // Tab must act on the menu alone and leave the capture running.
        QVERIFY(form->isVisible());
    }

    // Delete takes the selected items, else the topmost drawn one; never the desktop or the
    // highlighted area.
    void deleteRemovesDrawnItemsOnly()
    {
        auto form = openForm();
        QGraphicsScene *s = scene(*form);
        auto addItem = [&](int y) {
            QGraphicsLineItem *item = s->addLine(10, y, 100, y);
            // This flag is what marks an item as drawn; without it Delete would pass the line over
            // as it does the desktop.
            item->setFlag(QGraphicsItem::ItemIsSelectable);
            return item;
        };
        QGraphicsLineItem *first = addItem(10);
        QGraphicsLineItem *second = addItem(20);
        QGraphicsLineItem *third = addItem(30);
        first->setSelected(true);
        third->setSelected(true);
        // Besides the drawn items: the desktop, the highlighted area and its size.
        xdotool(QStringLiteral("key Delete"));
        // Three fixed items and three lines make 6; the two selected lines go and 4 remain, among
        // them the second line.
        QTRY_COMPARE(s->items().size(), 4);
        QVERIFY(s->items().contains(second));
        // Nothing is selected now, so the topmost drawn item goes, which is the one line left. The
        // next call finds nothing to remove.
        form->Delete();
        QCOMPARE(s->items().size(), 3);
        form->Delete();
        QCOMPARE(s->items().size(), 3);
        QVERIFY(s->items().contains(selectTool(*form)->highlightedArea()));
    }

    // A number that names no tool keeps the current one, with its cursor and mouse handling.
    void unknownModeKeepsTheTool()
    {
        auto form = openForm();
        // The text tool differs from the starting tool in both cursor and mouse handling, so a
        // fall back to the selection tool would be noticed.
        form->setTool(int(ToolMode::Text));
        ToolBase *text = form->currentTool();
        // 2 lies between 0 and 3, which are both tools, so a simple range check would not be
        // enough to reject it.
        for (int mode : {2, 12, -1}) {
            form->setTool(mode);
            QCOMPARE(form->currentTool(), text);
            QVERIFY(view(*form)->forwardToScene);
            QCOMPARE(view(*form)->cursor().shape(), Qt::IBeamCursor);
        }
    }

    // Undo takes back drawn items newest first, and never the selection; both redo keys bring
    // them back; a move with the pointer tool is a step too.
    void undoAndRedoKeys_data()
    {
        QTest::addColumn<QString>("redo");
        QTest::newRow("Ctrl+Shift+Z") << "ctrl+shift+z";
        QTest::newRow("Ctrl+Y") << "ctrl+y";
    }

    void undoAndRedoKeys()
    {
        QFETCH(QString, redo);
        auto form = openForm();
        QGraphicsScene *s = scene(*form);
        // Made with the selection tool and expected to survive every undo below.
        drag(*form, QPoint(30, 40), QPoint(330, 240));
        form->setTool(3);
        drag(*form, QPoint(50, 100), QPoint(200, 100));
        form->setTool(4);
        drag(*form, QPoint(50, 150), QPoint(200, 150));
        // These pointers are used after undo has taken the items out of the scene, so the history
        // has to keep the objects alive.
        const QList<QGraphicsItem *> items = drawn(s);
        QCOMPARE(items.size(), 2);
        form->setTool(0);
        // 120,150 lies on the arrow, which runs from 50 to 200 at y 150. The pointer ends at
        // 140,190, so the arrow moves by 20,40.
        xdotool(QStringLiteral("mousemove 120 150 mousedown 1 mousemove 130 170 mousemove 140 "
                               "190 mouseup 1"));
        QTRY_COMPARE(items.at(1)->pos(), QPointF(20, 40));

        xdotool(QStringLiteral("key ctrl+z"));
        QTRY_COMPARE(items.at(1)->pos(), QPointF(0, 0));
        xdotool(QStringLiteral("key ctrl+z"));
        QTRY_COMPARE(drawn(s), items.mid(0, 1));
        // The first undo removes the line and the second finds no step left; it must not touch the
        // selection.
        xdotool(QStringLiteral("key ctrl+z ctrl+z"));
        QTRY_VERIFY(drawn(s).isEmpty());
        QCOMPARE(s->items().size(), 3);
        QCOMPARE(selectTool(*form)->selectionRect(), QRect(QPoint(30, 40), QPoint(330, 240)));

        xdotool(QStringLiteral("key ") + redo);
        QTRY_COMPARE(drawn(s), items.mid(0, 1));
        // One redo has already brought back the line. These bring back the arrow and its move, and
        // the third has nothing to do.
        xdotool(QStringLiteral("key %1 %1 %1").arg(redo));
        QTRY_COMPARE(items.at(1)->pos(), QPointF(20, 40));
        // Comparing pointers shows that the same items came back in the same order, not copies of
        // them.
        QCOMPARE(drawn(s), items);
    }

    // On screen a pixelated area is dimmed where it leaves the selection, as the desktop is;
    // inside the selection it shows its blocks as they will be sent, and the selection's frame
    // stays in sight.
    void pixelatedAreaIsDimmedOutsideTheSelection()
    {
        auto form = openForm();
        drag(*form, QPoint(100, 100), QPoint(300, 300));
        form->setTool(int(ToolMode::Pixelate));
        drag(*form, QPoint(200, 200), QPoint(400, 400));
        // The expected colours are averaged from the undimmed screenshot, over the same 201 by 201
        // area that the drag covers.
        const QImage blocks = PixelatedArea::averages(
            form->screenshot().toImage(), QRect(QPoint(200, 200), QPoint(400, 400)),
            PixelatedArea::blockSize(12, QSize(201, 201)));
        QCOMPARE(blocks.size(), QSize(16, 16));
        const QImage shown = view(*form)->viewport()->grab().toImage();
        // 205,205 is in the first block and inside the selection, which ends at 300, so the colour
        // is shown as it is.
        QCOMPARE(shown.pixel(205, 205), blocks.pixel(0, 0));
        QCOMPARE(shown.pixel(390, 390), Darkening::darkened(blocks.pixel(15, 15)));
        // 390,205 is in the last column of the first row. Its height is within the selection but
        // its x is not, so it is dimmed.
        QCOMPARE(shown.pixel(390, 205), Darkening::darkened(blocks.pixel(15, 0)));
        // The frame lies one pixel outside the selection's edge at 300, here on top of the
        // pixelated area.
        QCOMPARE(shown.pixel(301, 250), qRgb(0, 255, 0)); // the selection's frame
        QCOMPARE(shown.pixel(250, 301), qRgb(0, 255, 0));
    }

    // A letter chooses its tool, except while a label is being edited: then it is typed.
    void lettersChooseTools()
    {
        auto form = openForm();
        for (const ToolEntry &tool : toolTable()) {
            // Sent in lower case, so no Shift is involved. Walking the whole table covers a tool
            // that is added later.
            xdotool(QStringLiteral("key ") + QChar::fromLatin1(tool.key).toLower());
            QTRY_VERIFY(
                menu(*form)->findChild<QPushButton *>(QLatin1String(tool.name))->isChecked());
        }
        xdotool(QStringLiteral("key t"));
        QTRY_COMPARE(QLatin1String(form->currentTool()->metaObject()->className()),
                     QLatin1String("TextTool"));
        // The short sleep gives the new label time to start editing before the letters arrive.
        // Both must end up in its text, and the tool must stay the same.
        xdotool(QStringLiteral("mousemove 400 300 click 1 sleep 0.2 type rb"));
        QTRY_COMPARE(labelText(*form), QStringLiteral("rb"));
        QCOMPARE(QLatin1String(form->currentTool()->metaObject()->className()),
                 QLatin1String("TextTool"));
    }

    // Ctrl+C puts what Send would compose on the clipboard and ends the capture without sending.
    void copyPutsTheImageOnTheClipboard()
    {
        auto form = openForm();
        drag(*form, QPoint(30, 40), QPoint(330, 240));
        form->setTool(3);
        drag(*form, QPoint(20, 100), QPoint(200, 100));
        // Selected so that an outline copied along with the image would show as pixels that are
        // neither pattern nor red.
        drawn(scene(*form)).first()->setSelected(true);
        xdotool(QStringLiteral("key ctrl+c"));
        QTRY_VERIFY(!form->isVisible());
        QVERIFY(form->copyAccepted);
        QVERIFY(!form->sendAccepted);
        QVERIFY(form->resultPixmap.isNull());
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(301, 201));
        // Image 0,60 is scene 30,100, on the line, and 180,60 is scene 210,100, past its end at
        // 200.
        QCOMPARE(copied.pixel(0, 60), qRgb(255, 0, 0));
        QCOMPARE(copied.pixel(180, 60), TestSupport::patternColor(210, 100));
        QVERIFY(patternOrRed(copied, QPoint(30, 40)));
    }

    void copyWithoutSelectionDoesNothing()
    {
        // Known content on the clipboard makes an overwrite visible, even one with an empty image.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        auto form = openForm();
        xdotool(QStringLiteral("key ctrl+c"));
        QTest::qWait(300);
        QVERIFY(form->isVisible());
        QVERIFY(!form->copyAccepted);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // The size shows once the overlay is on screen, inside the selection when the selection
    // leaves no room beside it, and never in the sent image.
    void sizeLabelIsNotSent()
    {
        auto form = openForm();
        const QSize desktop = form->screenshot().size();
        // Coordinates start at 0, so the last pixel is size minus 1, and the selection then covers
        // the whole desktop and leaves no room beside it.
        xdotool(
            QStringLiteral("mousemove 0 0 mousedown 1 mousemove 500 500 mousemove %1 %2 mouseup 1")
                .arg(desktop.width() - 1)
                .arg(desktop.height() - 1));
        SelectionSizeLabel *label = selectTool(*form)->sizeLabel();
        QTRY_VERIFY(label->isVisible());
        QTRY_COMPARE(label->text(),
                     QStringLiteral("%1 \u00d7 %2").arg(desktop.width()).arg(desktop.height()));
        const QRect box = label->sceneBoundingRect().toRect();
        QVERIFY(QRect(QPoint(0, 0), desktop).contains(box));
        // Shows that the label was really painted, so its absence from the sent image below means
        // something.
        QCOMPARE(form->grab().toImage().pixel(box.bottomLeft() + QPoint(1, -1)),
                 qRgb(0x00, 0x66, 0x99));
        const QImage screen = form->screenshot().toImage();
        form->Send();
        QVERIFY(form->sendAccepted);
        // The selection is the whole desktop, so the result must equal the screenshot pixel for
        // pixel; a label left in would break the match.
        QCOMPARE(form->resultPixmap.toImage(), screen);
    }
};

QTEST_MAIN(TestCaptureForm)
#include "tst_captureform.moc"
