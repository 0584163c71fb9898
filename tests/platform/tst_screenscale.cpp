/*
 * Checks the mapping between device pixels and Qt's logical coordinates against screen lists
 * written out by hand, so the real screens play no part. A rectangle row carries its own layout;
 * the test converts it to logical, compares the edges, then feeds the converted value, not the
 * expected one, back through toDevice. Points have a table of their own over one fixed layout and
 * are checked from logical to device only.
 */
#include "platform/screenscale.h"

#include <QtTest>

using ScreenScale::Screen;

Q_DECLARE_METATYPE(QList<Screen>)

// Device rectangles from the X server into Qt's logical coordinates and back, for the layouts
// Qt 6 makes: each screen keeps its device origin and divides its size by its factor.
class TestScreenScale : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void toLogical_data()
    {
        QTest::addColumn<QList<Screen>>("screens");
        QTest::addColumn<QRect>("device");
        QTest::addColumn<QRectF>("logical");

        const QList<Screen> plain{{QRect(0, 0, 1920, 1080), 1.0}};
        const QList<Screen> double4k{{QRect(0, 0, 3840, 2160), 2.0}};
        const QList<Screen> half4k{{QRect(0, 0, 3840, 2160), 1.5}};
        const QList<Screen> quarter{{QRect(0, 0, 2560, 1600), 1.25}};
        // Side by side: a laptop at 2 left of a monitor at 1, and the same at 1.5 each.
        const QList<Screen> mixed{{QRect(0, 0, 2880, 1800), 2.0},
                                  {QRect(2880, 0, 1920, 1080), 1.0}};
        const QList<Screen> both{{QRect(0, 0, 1920, 1080), 1.5}, {QRect(1920, 0, 1920, 1080), 1.5}};
        // A screen left of and above the primary one.
        const QList<Screen> negative{{QRect(0, 0, 3840, 2160), 2.0},
                                     {QRect(-1920, -1080, 1920, 1080), 1.0}};

        QTest::newRow("unscaled") << plain << QRect(100, 50, 402, 302) << QRectF(100, 50, 402, 302);
        QTest::newRow("200 %") << double4k << QRect(200, 100, 1002, 637)
                               << QRectF(100, 50, 501, 318.5);
        QTest::newRow("150 %, odd edges") << half4k << QRect(101, 77, 1003, 640)
                                          << QRectF(101 / 1.5, 77 / 1.5, 1003 / 1.5, 640 / 1.5);
        QTest::newRow("125 %") << quarter << QRect(5, 5, 10, 10) << QRectF(4, 4, 8, 8);
        QTest::newRow("whole 4k screen at 150 %")
            << half4k << QRect(0, 0, 3840, 2160) << QRectF(0, 0, 2560, 1440);
        // The right edge is 3000 + 840 = 3840, one past the last pixel column, 3839. It must still
        // be scaled as this screen's edge: 3840 / 1.5 = 2560, which is 2000 + 560.
        QTest::newRow("on the right edge at 150 %")
            << half4k << QRect(3000, 2000, 840, 160) << QRectF(2000, 2000 / 1.5, 560, 160 / 1.5);
        QTest::newRow("reaching off the screen")
            << double4k << QRect(3800, -20, 100, 60) << QRectF(1900, -10, 50, 30);
        QTest::newRow("second screen at 1, first at 2")
            << mixed << QRect(3000, 100, 400, 300) << QRectF(3000, 100, 400, 300);
        QTest::newRow("first screen at 2, second at 1")
            << mixed << QRect(100, 100, 400, 300) << QRectF(50, 50, 200, 150);
        // The left edge is 2780 / 2 = 1390 by the laptop's factor, the right one 2880 + (2980 -
        // 2880) / 1 = 2980 by the monitor's. The logical width is therefore 1590, which no single
        // factor would give for 200 device pixels.
        QTest::newRow("across the seam: each edge on its own screen")
            << mixed << QRect(2780, 100, 200, 100) << QRectF(QPointF(1390, 50), QPointF(2980, 200));
        // Just the offset within the screen is divided: 1920 + 300 / 1.5 = 2120. Dividing the
        // whole coordinate would give 2220 / 1.5 = 1480.
        QTest::newRow("second screen at 150 %")
            << both << QRect(1920 + 300, 30, 600, 300) << QRectF(1920 + 200, 20, 400, 200);
        QTest::newRow("negative origin")
            << negative << QRect(-1000, -500, 200, 100) << QRectF(-1000, -500, 200, 100);
        QTest::newRow("beside a negative origin")
            << negative << QRect(0, 0, 200, 100) << QRectF(0, 0, 100, 50);
        // Without a screen to take a factor from, coordinates pass through unchanged.
        QTest::newRow("no screens") << QList<Screen>() << QRect(1, 2, 3, 4) << QRectF(1, 2, 3, 4);
    }

    // And back: every device rectangle comes back to the pixel, fractional factors included.
    void toLogical()
    {
        QFETCH(QList<Screen>, screens);
        QFETCH(QRect, device);
        QFETCH(QRectF, logical);
        const QRectF converted = ScreenScale::toLogical(device, screens);
        // Edges are compared with a tolerance because values such as 101 / 1.5 have no exact
        // binary form.
        QVERIFY2(qAbs(converted.left() - logical.left()) < 1e-9 &&
                     qAbs(converted.top() - logical.top()) < 1e-9 &&
                     qAbs(converted.right() - logical.right()) < 1e-9 &&
                     qAbs(converted.bottom() - logical.bottom()) < 1e-9,
                 qPrintable(QStringLiteral("%1,%2 %3x%4")
                                .arg(converted.x())
                                .arg(converted.y())
                                .arg(converted.width())
                                .arg(converted.height())));
        // This comparison is exact, so a product that lands a hair beside a whole device pixel
        // must still come back as that pixel.
        QCOMPARE(ScreenScale::toDevice(converted, screens), device);
    }

    void pointsMapThroughTheirScreen_data()
    {
        QTest::addColumn<QPointF>("logical");
        QTest::addColumn<QPoint>("device");
        QTest::newRow("first screen") << QPointF(10, 10) << QPoint(20, 20);
        // 10.3 * 2 = 20.6 gives 20 and 10.7 * 2 = 21.4 gives 21: a point maps to the pixel it lies
        // in. Rounding to the nearest would give 21 for both.
        QTest::newRow("inside a device pixel") << QPointF(10.3, 10.7) << QPoint(20, 21);
        QTest::newRow("second screen") << QPointF(3000, 10) << QPoint(3000, 10);
        // 1500 is 60 past the first screen's logical end and 1380 short of the second, so the
        // factor 2 applies. The result, 3000, is not clamped to the first screen's 2880 pixels.
        QTest::newRow("gap between the screens: the nearest")
            << QPointF(1500, 10) << QPoint(3000, 20);
    }

    // Laptop at 2 (2880 device pixels wide, 1440 logical), monitor at 1 from device 2880 on:
    // logical space has a gap from 1440 to 2880.
    void pointsMapThroughTheirScreen()
    {
        QFETCH(QPointF, logical);
        QFETCH(QPoint, device);
        const QList<Screen> mixed{{QRect(0, 0, 2880, 1800), 2.0},
                                  {QRect(2880, 0, 1920, 1080), 1.0}};
        QCOMPARE(ScreenScale::toDevice(logical, mixed), device);
    }
};

QTEST_GUILESS_MAIN(TestScreenScale)

#include "tst_screenscale.moc"
