/*
 * Checks which rectangle SnapTargets offers for a pointer position. Each data row gives a stack of
 * windows, a pointer and the expected rectangle or none; the test function builds the targets from
 * those windows and the two fixed screens and compares. The rows fix the order of choice: the
 * topmost window under the pointer, then the screen under it, then nothing.
 */
#include "capture/tools/snaptargets.h"

#include <QtTest>

#include <optional>

using Rect = std::optional<QRectF>;
using Rects = QList<QRectF>;

// Two screens side by side, the right one shorter, as the scene sees them.
const Rects kScreens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 720)};

class TestSnapTargets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void windowUnderThePointer_data()
    {
        QTest::addColumn<Rects>("windows"); // topmost first
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<Rect>("expected");

        const QRect top(100, 100, 400, 300);
        const QRect below(300, 200, 400, 300);
        QTest::newRow("inside one") << Rects{top, below} << QPoint(650, 450) << Rect(below);
        QTest::newRow("overlap: topmost wins")
            << Rects{top, below} << QPoint(350, 250) << Rect(top);
        QTest::newRow("overlap, other order")
            << Rects{below, top} << QPoint(350, 250) << Rect(below);
        // Right and bottom edges are the window's last pixels.
        QTest::newRow("last pixel") << Rects{top} << QPoint(499, 399) << Rect(top);
        QTest::newRow("one past it") << Rects{top} << QPoint(500, 399) << Rect(kScreens[0]);
        QTest::newRow("no window: the screen")
            << Rects{top} << QPoint(2000, 100) << Rect(kScreens[1]);
        // The window spans x -50 to 350 and y -20 to 280; cutting it at 0 leaves 350 x 280 from
        // the origin.
        QTest::newRow("off the top left: clipped")
            << Rects{QRect(-50, -20, 400, 300)} << QPoint(10, 10) << Rect(QRect(0, 0, 350, 280));
        QTest::newRow("wholly off screen: never")
            << Rects{QRect(-500, 0, 400, 300), top} << QPoint(10, 10) << Rect(kScreens[0]);
        QTest::newRow("on the second screen")
            << Rects{QRect(2000, 100, 300, 200)} << QPoint(2100, 150)
            << Rect(QRect(2000, 100, 300, 200));
        // The part below the shorter screen is off every screen.
        QTest::newRow("past the second screen's bottom")
            << Rects{QRect(2000, 600, 300, 400)} << QPoint(2100, 700)
            << Rect(QRect(2000, 600, 300, 120));
        // The corner right of x = 1920 and below y = 720 is on no screen, yet the box around the
        // visible parts is still the whole window.
        QTest::newRow("across both screens")
            << Rects{QRect(1800, 600, 300, 300)} << QPoint(1850, 850)
            << Rect(QRect(1800, 600, 300, 300));
        QTest::newRow("maximized with a frame beyond the screen")
            << Rects{QRect(-4, -4, 1924, 1088)} << QPoint(960, 540) << Rect(kScreens[0]);
        // A frame of 1003 x 640 device pixels from (101, 77) on a screen at 150 %.
        const QRectF fractional(101 / 1.5, 77 / 1.5, 1003 / 1.5, 640 / 1.5);
        // The frame runs from (67.33, 51.33) to (736, 478), so 68, 52 is the first whole position
        // inside it and 735, 477 the last.
        QTest::newRow("fractional frame, first pixel")
            << Rects{fractional} << QPoint(68, 52) << Rect(fractional);
        QTest::newRow("fractional frame, before its left edge")
            << Rects{fractional} << QPoint(67, 52) << Rect(kScreens[0]);
        QTest::newRow("fractional frame, last pixel")
            << Rects{fractional} << QPoint(735, 477) << Rect(fractional);
        QTest::newRow("fractional frame, past it")
            << Rects{fractional} << QPoint(736, 478) << Rect(kScreens[0]);
        // The right screen ends at y = 720, so this point has neither a window nor a screen.
        QTest::newRow("off every screen") << Rects{top} << QPoint(2000, 900) << Rect();
        QTest::newRow("no windows known: no snapping") << Rects{} << QPoint(10, 10) << Rect();
    }

    void windowUnderThePointer()
    {
        QFETCH(Rects, windows);
        QFETCH(QPoint, pointer);
        QFETCH(Rect, expected);
        const SnapTargets targets(windows, kScreens);
        // Emptiness follows the windows alone: the screens are passed in every row and do not
        // count.
        QCOMPARE(targets.isEmpty(), windows.isEmpty());
        QCOMPARE(targets.at(pointer), expected);
    }
};

QTEST_GUILESS_MAIN(TestSnapTargets)
#include "tst_snaptargets.moc"
