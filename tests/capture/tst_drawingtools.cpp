/*
 * Plays scripted mouse events straight into the drawing tools, with no overlay shown, and judges
 * them by the items they leave in a QGraphicsScene and by the pixels of that scene painted over a
 * small desktop image. newTool() hands each tool the shared scene, menu, history and desktop, so a
 * test that needs another desktop sets it before making its tool. The history takes items away and
 * brings them back. PixelatedArea's block arithmetic is also tested directly on images.
 */
#include "capture/history/drawinghistory.h"
#include "capture/items/pixelatedarea.h"
#include "capture/items/stepmarker.h"
#include "capture/items/strokeitem.h"
#include "capture/menu/drawingmenu.h"
#include "capture/tools/pixelatetool.h"
#include "capture/tools/tooltable.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QtTest>

#include <set>

namespace {

constexpr QRgb kWhite = 0xffffffff;
constexpr QRgb kRed = 0xffff0000;

// Steps separated by ';': "press X Y", "move X Y", "shift X Y" (a move with Shift held) and
// "release X Y".
void play(ToolBase &tool, const QString &script)
{
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = step.simplified().split(QLatin1Char(' '));
        const QPoint position(parts.at(1).toInt(), parts.at(2).toInt());
        const QString kind = parts.at(0);
        if (kind == QLatin1String("press")) {
            tool.mousePress(TestSupport::mouseEvent(QEvent::MouseButtonPress, position).get());
        } else if (kind == QLatin1String("release")) {
            tool.mouseRelease(TestSupport::mouseEvent(QEvent::MouseButtonRelease, position,
                                                      Qt::LeftButton, Qt::NoButton)
                                  .get());
        } else {
            // Any other word ends up here as a move with the left button reported as held, also
            // after a release in the script.
            QMouseEvent move(QEvent::MouseMove, position, position, position, Qt::NoButton,
                             Qt::LeftButton,
                             kind == QLatin1String("shift") ? Qt::ShiftModifier : Qt::NoModifier);
            tool.mouseMove(&move);
        }
    }
}

// Accepts a partly covered edge pixel as well as pure red: half red over white is about 255, 128,
// 128 and passes, while white, with both channels at 255, doesn't.
bool reddish(QRgb pixel) { return qRed(pixel) > qGreen(pixel) + 80; }

} // namespace

class TestDrawingTools : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<DrawingMenu> m_menu;
    std::unique_ptr<DrawingHistory> m_history;
    std::unique_ptr<QGraphicsScene> m_scene;
    QPixmap m_desktop;

    ToolBase *newTool(ToolMode mode)
    {
        // The context holds plain pointers to the fixture's objects, so a tool mustn't be used
        // once its scene has been replaced; markersNumberOnward() makes a new one for the new
        // scene.
        CaptureContext context;
        context.scene = m_scene.get();
        context.menu = m_menu.get();
        context.history = m_history.get();
        context.screenshot = &m_desktop;
        return toolEntry(mode).make(m_settings->owner(), context);
    }

    // The scene painted over the desktop, as the overlay composes what it sends.
    QImage composed()
    {
        QImage image = m_desktop.toImage().convertToFormat(QImage::Format_RGB32);
        QPainter painter(&image);
        m_scene->render(&painter, QRectF(image.rect()), QRectF(image.rect()));
        return image;
    }

    void useDesktop(const QImage &image)
    {
        m_desktop = QPixmap::fromImage(image);
        m_scene->setSceneRect(QRectF(image.rect()));
    }

private Q_SLOTS:
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        m_menu = std::make_unique<DrawingMenu>(nullptr);
        m_scene = std::make_unique<QGraphicsScene>();
        // The tools are looked up on each call, so the callback reaches those a test makes later.
        // Without it a tool could go on drawing on an item the history has taken away.
        m_history =
            std::make_unique<DrawingHistory>([owner = m_settings->owner()](QGraphicsItem *item) {
                for (ToolBase *tool : owner->findChildren<ToolBase *>())
                    tool->forgetItem(item);
            });
        m_history->setScene(m_scene.get());
        QImage white(200, 150, QImage::Format_RGB32);
        white.fill(kWhite);
        useDesktop(white);
    }

    void cleanup()
    {
        // The reverse of init(): the history goes while its scene and the owner its callback
        // searches still exist.
        m_history.reset();
        m_scene.reset();
        m_menu.reset();
        m_settings.reset();
    }

    // The menu's colour (red) and line size (2) on a white desktop: where the stroke must be, and
    // where the desktop must stay as it was.
    void drawsWhereThePointerWent_data()
    {
        QTest::addColumn<ToolMode>("mode");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<QPoint>>("stroke");
        QTest::addColumn<QList<QPoint>>("untouched");
        // The stroke points are the middles of the four sides. The centre stays white, as the
        // shape isn't filled, and points 4 pixels outside a side must be clear of a 2-pixel line.
        QTest::newRow("rectangle")
            << ToolMode::Rectangle << "press 20 20; move 40 30; move 80 50; release 80 50"
            << QList<QPoint>{{20, 35}, {80, 35}, {50, 20}, {50, 50}}
            << QList<QPoint>{{50, 35}, {16, 35}, {84, 35}, {50, 54}};
        // The drag is 60 by 30; with Shift the longer side counts for both, so the square ends at
        // 80, 80 although the pointer stopped at y 50.
        QTest::newRow("square with Shift")
            << ToolMode::Rectangle << "press 20 20; shift 80 50; release 80 50"
            << QList<QPoint>{{20, 50}, {80, 80}, {50, 80}} << QList<QPoint>{{50, 50}, {50, 84}};
        QTest::newRow("ellipse") << ToolMode::Ellipse << "press 20 20; move 100 60; release 100 60"
                                 << QList<QPoint>{{20, 40}, {100, 40}, {60, 20}, {60, 60}}
                                 << QList<QPoint>{{60, 40}, {22, 22}, {98, 58}, {60, 64}};
        QTest::newRow("circle with Shift")
            << ToolMode::Ellipse << "press 20 20; shift 100 60; release 100 60"
            << QList<QPoint>{{60, 100}, {20, 60}} << QList<QPoint>{{60, 60}, {24, 24}};
        // 50, 30 lies halfway between two moves, so the points must be joined by lines.
        QTest::newRow("pen") << ToolMode::Pen
                             << "press 20 20; move 40 40; move 60 20; move 80 40; release 80 40"
                             << QList<QPoint>{{20, 20}, {80, 40}, {50, 30}}
                             << QList<QPoint>{{40, 20}, {50, 60}, {90, 40}};
        // Shift drops the bend at 50, 80 and leaves a straight line from the press to the pointer.
        // 70, 26 is 6 pixels off that line, so the highlighter must be far wider than the menu's
        // 2.
        QTest::newRow("highlighter, straight with Shift")
            << ToolMode::Highlighter << "press 20 20; move 50 80; shift 120 20; release 120 20"
            << QList<QPoint>{{20, 20}, {70, 20}, {120, 20}, {70, 26}}
            << QList<QPoint>{{50, 80}, {40, 50}, {140, 20}};
    }

    void drawsWhereThePointerWent()
    {
        QFETCH(ToolMode, mode);
        QFETCH(QString, script);
        QFETCH(QList<QPoint>, stroke);
        QFETCH(QList<QPoint>, untouched);
        play(*newTool(mode), script);
        QCOMPARE(m_scene->items().size(), 1);
        const QImage image = composed();
        for (const QPoint &point : stroke)
            QVERIFY2(reddish(image.pixel(point)),
                     qPrintable(QStringLiteral("stroke at %1, %2").arg(point.x()).arg(point.y())));
        for (const QPoint &point : untouched)
            QVERIFY2(image.pixel(point) == kWhite,
                     qPrintable(QStringLiteral("desktop at %1, %2").arg(point.x()).arg(point.y())));
        // Finished, a stroke claims no more than what it covers.
        if (auto *item = qgraphicsitem_cast<StrokeItem *>(m_scene->items().first())) {
            QVERIFY(!item->isBeingDrawn());
            // The widest stroke runs from x 20 to 120, so 150 leaves room for its thickness yet is
            // less than the 200-pixel desktop.
            QVERIFY(item->boundingRect().width() < 150);
        }
    }

    // The highlighter multiplies: white takes its colour, black text stays black.
    void highlighterKeepsTextReadable()
    {
        useDesktop(TestSupport::checkerboard(QSize(200, 150)));
        play(*newTool(ToolMode::Highlighter),
             QStringLiteral("press 20 40; move 180 40; release 0 0"));
        const QImage image = composed();
        std::set<QRgb> colours;
        for (int x = 30; x < 170; ++x)
            colours.insert(image.pixel(x, 40));
        // Multiplying by red, 255, 0, 0, turns white into pure red and leaves black at 0.
        // Comparing whole sets demands both colours and rules out any blend between them.
        QCOMPARE(colours, (std::set<QRgb>{0xff000000, kRed}));
    }

    // Every tool's item goes and comes back with the history, drawn exactly as before.
    void undoAndRedo_data()
    {
        QTest::addColumn<ToolMode>("mode");
        QTest::addColumn<QString>("script");
        const QString drag = QStringLiteral("press 20 20; move 50 40; move 90 70; release 90 70");
        QTest::newRow("rectangle") << ToolMode::Rectangle << drag;
        QTest::newRow("ellipse") << ToolMode::Ellipse << drag;
        QTest::newRow("pen") << ToolMode::Pen << drag;
        QTest::newRow("highlighter") << ToolMode::Highlighter << drag;
        QTest::newRow("pixelate") << ToolMode::Pixelate << drag;
        QTest::newRow("marker") << ToolMode::Marker << "press 50 50; release 50 50";
    }

    void undoAndRedo()
    {
        QFETCH(ToolMode, mode);
        QFETCH(QString, script);
        useDesktop(TestSupport::checkerboard(QSize(200, 150)));
        const QImage desktop = composed();
        play(*newTool(mode), script);
        const QImage drawn = composed();
        QVERIFY(drawn != desktop);
        m_history->undo();
        QVERIFY(m_scene->items().isEmpty());
        QCOMPARE(composed(), desktop);
        m_history->redo();
        QCOMPARE(composed(), drawn);
    }

    // Taken away while still being drawn, the item leaves its tool, which starts afresh.
    void itemInProgressTakenAway()
    {
        // With this setting the release after the first press doesn't end the stroke, so the pen
        // is still drawing when undo() takes the item.
        Settings::instance()->setDoubleClickDrawing(true);
        ToolBase *tool = newTool(ToolMode::Pen);
        play(*tool, QStringLiteral("press 10 10; release 10 10; move 30 30"));
        m_history->undo();
        QVERIFY(m_scene->items().isEmpty());
        // The move at 40, 40 finds no item and must not start one. The press at 50, 50 starts the
        // new stroke and the press at 70, 60 ends it.
        play(*tool, QStringLiteral("move 40 40; press 50 50; move 70 60; press 70 60"));
        QCOMPARE(m_scene->items().size(), 1);
        auto *item = qgraphicsitem_cast<StrokeItem *>(m_scene->items().first());
        QVERIFY(item && !item->isBeingDrawn());
        QCOMPARE(QPointF(item->path().elementAt(0)), QPointF(50, 50));
    }

    // Blocks are block pixels from the top-left corner; the last of a row or column takes the
    // remainder, so none is a sliver of a pixel or two that would show the desktop as it was.
    void averagesOfBlocks_data()
    {
        QTest::addColumn<QRect>("pixels");
        QTest::addColumn<int>("block");
        QTest::addColumn<QSize>("blocks");
        QTest::newRow("whole blocks") << QRect(0, 0, 16, 12) << 4 << QSize(4, 3);
        // 13 by 9 gives 3 by 2 blocks; the 1 pixel left over each way makes the last column 5 wide
        // and the last row 5 high.
        QTest::newRow("remainders join the last block") << QRect(3, 5, 13, 9) << 4 << QSize(3, 2);
        QTest::newRow("smaller than a block") << QRect(10, 10, 3, 2) << 8 << QSize(1, 1);
        QTest::newRow("clipped to the image") << QRect(190, 140, 40, 40) << 4 << QSize(2, 2);
    }

    void averagesOfBlocks()
    {
        QFETCH(QRect, pixels);
        QFETCH(int, block);
        QFETCH(QSize, blocks);
        const QImage image = TestSupport::checkerboard(QSize(200, 150));
        const QImage averages = PixelatedArea::averages(image, pixels, block);
        QCOMPARE(averages.size(), blocks);
        const QRect area = pixels & image.rect();
        for (int row = 0; row < blocks.height(); ++row) {
            for (int column = 0; column < blocks.width(); ++column) {
                const int left =
                    PixelatedArea::blockStart(column, blocks.width(), block, area.width());
                // blockStart() of the index after the last gives the end of the area: 13 pixels in
                // blocks of 4 have edges at 0, 4, 8 and 13.
                const int right =
                    PixelatedArea::blockStart(column + 1, blocks.width(), block, area.width());
                const int top =
                    PixelatedArea::blockStart(row, blocks.height(), block, area.height());
                const int bottom =
                    PixelatedArea::blockStart(row + 1, blocks.height(), block, area.height());
                int sum = 0;
                for (int y = top; y < bottom; ++y) {
                    for (int x = left; x < right; ++x)
                        sum += qRed(image.pixel(area.left() + x, area.top() + y));
                }
                const int count = (right - left) * (bottom - top);
                // Adding half the count rounds to the nearest value: 10 white pixels of 20 sum to
                // 2550, and 2560 / 20 gives 128 where plain division gives 127.
                QCOMPARE(averages.pixel(column, row),
                         qRgb((sum + count / 2) / count, (sum + count / 2) / count,
                              (sum + count / 2) / count));
                // No block is smaller than asked for, unless the area itself is: 3 pixels at a
                // block of 8 make one block of 3.
                QVERIFY(qMin(block, area.width()) <= right - left);
                QVERIFY(qMin(block, area.height()) <= bottom - top);
            }
        }
    }

    // Stretching an area reuses the blocks that stay the same; the result is always what a
    // fresh computation gives.
    void stretchedAveragesMatchFresh_data()
    {
        QTest::addColumn<QRect>("before");
        QTest::addColumn<QRect>("after");
        // Both widths give 6 columns, but the last grows from 10 to 11 pixels, so an equal count
        // isn't enough to reuse it.
        QTest::newRow("a pixel wider") << QRect(10, 10, 50, 40) << QRect(10, 10, 51, 40);
        QTest::newRow("a block taller") << QRect(10, 10, 50, 40) << QRect(10, 10, 50, 48);
        // 21 by 17 leaves 2 by 2 blocks. The second column is now the last and 13 wide instead of
        // 8, so it has to be computed again.
        QTest::newRow("smaller") << QRect(10, 10, 50, 40) << QRect(10, 10, 21, 17);
        // The grid starts at the corner, so one pixel to the left shifts every block and none may
        // be reused as it is.
        QTest::newRow("another corner") << QRect(10, 10, 50, 40) << QRect(9, 10, 51, 40);
        // Clipped to the image, the larger area is 50 by 50: 6 blocks each way, the last 10
        // pixels.
        QTest::newRow("past the edge") << QRect(150, 100, 40, 40) << QRect(150, 100, 80, 80);
    }

    void stretchedAveragesMatchFresh()
    {
        QFETCH(QRect, before);
        QFETCH(QRect, after);
        QImage image(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, 90));
        }
        const QImage earlier = PixelatedArea::averages(image, before, 8);
        QCOMPARE(PixelatedArea::averages(image, after, 8, earlier, before),
                 PixelatedArea::averages(image, after, 8));
    }

    // What is composed holds block averages only, none of the black or white of the "text"
    // under it; moved or deleted, the area leaves the desktop as it was.
    void pixelatedAreaHidesWhatIsUnderIt()
    {
        const QImage desktop = TestSupport::checkerboard(QSize(200, 150));
        useDesktop(desktop);
        play(*newTool(ToolMode::Pixelate),
             QStringLiteral("press 10 10; move 50 50; move 89 69; release 89 69"));
        QCOMPARE(m_scene->items().size(), 1);
        auto *area = qgraphicsitem_cast<PixelatedArea *>(m_scene->items().first());
        QVERIFY(area);
        QCOMPARE(area->rect(), QRect(QPoint(10, 10), QPoint(89, 69)));
        QCOMPARE(area->blockSize(), PixelateTool::baseBlock(2));

        QImage image = composed();
        QCOMPARE(image.copy(0, 0, 200, 10), desktop.copy(0, 0, 200, 10));
        QCOMPARE(image.copy(90, 0, 110, 150), desktop.copy(90, 0, 110, 150));
        for (int y = 10; y < 70; ++y) {
            for (int x = 10; x < 90; ++x) {
                const QRgb pixel = image.pixel(x, y);
                QVERIFY(pixel != kWhite && pixel != 0xff000000);
                // Block-constant: the same as the block's top-left pixel.
                const int block = area->blockSize();
                // Integer division finds the start: with a block of 8, x 30 gives 10 + 20 / 8 * 8
                // = 26. In a remainder the result lies further inside the last block, which has
                // the same colour.
                QCOMPARE(pixel,
                         image.pixel(10 + (x - 10) / block * block, 10 + (y - 10) / block * block));
            }
        }

        area->setPos(40, 30);
        image = composed();
        QCOMPARE(image.copy(10, 10, 40, 20), desktop.copy(10, 10, 40, 20));
        QVERIFY(image.copy(50, 40, 80, 60) != desktop.copy(50, 40, 80, 60));
        m_history->remove({area});
        QCOMPARE(composed(), desktop);
    }

    // Larger areas get larger blocks, so that a large area is never cut into readable ones.
    void blocksGrowWithTheArea()
    {
        // The longer side counts, whether width or height: 800 gives 20 and 3840 gives 96, a
        // fortieth of it, while 100 / 40 is below the base of 8, which then holds.
        QCOMPARE(PixelatedArea::blockSize(8, QSize(100, 20)), 8);
        QCOMPARE(PixelatedArea::blockSize(8, QSize(800, 300)), 20);
        QCOMPARE(PixelatedArea::blockSize(8, QSize(300, 3840)), 96);
    }

    // Numbers go on from the highest on the capture: undo gives a number back, deleting one in
    // the middle renumbers nothing, and a new capture starts at 1.
    void markersNumberOnward()
    {
        ToolBase *tool = newTool(ToolMode::Marker);
        const auto numbers = [this] {
            QList<int> result;
            for (QGraphicsItem *item : m_scene->items(Qt::AscendingOrder))
                result.append(qgraphicsitem_cast<StepMarker *>(item)->number());
            return result;
        };
        for (int x : {30, 80, 130})
            play(*tool, QStringLiteral("press %1 50; release %1 50").arg(x));
        QCOMPARE(numbers(), (QList<int>{1, 2, 3}));
        m_history->undo();
        play(*tool, QStringLiteral("press 130 90; release 130 90"));
        QCOMPARE(numbers(), (QList<int>{1, 2, 3}));
        // Index 1 is marker 2. The highest left is 3, so the next is 4; going by the count of two
        // would give a second 3.
        m_history->remove({m_scene->items(Qt::AscendingOrder).at(1)});
        play(*tool, QStringLiteral("press 80 90; release 80 90"));
        QCOMPARE(numbers(), (QList<int>{1, 3, 4}));

        // The items are cleared while their scene still exists; the assignment after it destroys
        // that scene, and the history needs the new one before a tool draws.
        m_history->clear();
        m_scene = std::make_unique<QGraphicsScene>();
        m_history->setScene(m_scene.get());
        play(*newTool(ToolMode::Marker), QStringLiteral("press 30 50; release 30 50"));
        QCOMPARE(numbers(), QList<int>{1});
    }
};

QTEST_MAIN(TestDrawingTools)
#include "tst_drawingtools.moc"
