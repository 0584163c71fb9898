/*
 * Plays scripted mouse events on the line and arrow tools over a bare scene, then checks the items
 * left there by geometry, pen, flags and rendered pixels. Settings, menu and history are built
 * anew before each data row, and a tool gets the scene, menu and history through its context. The
 * history reports items that leave the scene back to the tools, which the tests of deletion and
 * undo depend on. The tests of the arrow's head and box need no tool and set up an Arrow directly.
 */
#include "capture/history/drawinghistory.h"
#include "capture/items/arrow.h"
#include "capture/menu/drawingmenu.h"
#include "capture/tools/arrowtool.h"
#include "capture/tools/linetool.h"
#include "core/settings.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include <cmath>

namespace {

// A step is a verb and two coordinates, with steps parted by semicolons. A verb other than press
// or move is played as a release, so a mistyped one goes unnoticed, and a release needs its
// coordinates too.
void play(ToolBase &tool, const QString &script)
{
    for (const QString &step : script.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // simplified() drops the blank that follows a semicolon; with it left in, the first word
        // would be empty and the coordinates would be one place off.
        const QStringList parts = step.simplified().split(QLatin1Char(' '));
        const QPoint position(parts.at(1).toInt(), parts.at(2).toInt());
        if (parts.at(0) == QLatin1String("press"))
            tool.mousePress(TestSupport::mouseEvent(QEvent::MouseButtonPress, position).get());
        else if (parts.at(0) == QLatin1String("move"))
            tool.mouseMove(
                TestSupport::mouseEvent(QEvent::MouseMove, position, Qt::NoButton).get());
        else
            tool.mouseRelease(TestSupport::mouseEvent(QEvent::MouseButtonRelease, position,
                                                      Qt::LeftButton, Qt::NoButton)
                                  .get());
    }
}

// Angle between two vectors, from 0 to 180 degrees and without a sign, so it cannot tell on which
// side of the line a corner lies. Neither vector may have zero length, as both lengths are
// divisors.
qreal degrees(const QPointF &a, const QPointF &b)
{
    const qreal cosine =
        QPointF::dotProduct(a, b) / std::hypot(a.x(), a.y()) / std::hypot(b.x(), b.y());
    // For parallel vectors rounding can push the cosine slightly past 1 or -1, where acos() gives
    // NaN.
    return std::acos(qBound(-1.0, cosine, 1.0)) * 180 / M_PI;
}

// Source and target are the same rectangle, so one scene unit is one pixel and tests can use scene
// coordinates to address the image. What lies outside 200 by 150 is not seen.
QImage render(QGraphicsScene &scene)
{
    QImage image(200, 150, QImage::Format_RGB32);
    // A new QImage has undefined contents, and the zero-length arrow test counts white pixels.
    image.fill(Qt::white);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), QRectF(image.rect()));
    return image;
}

// Counts exact matches, so a pixel blended by antialiasing is not counted. An RGB32 image reports
// opaque alpha, the same as qRgb() gives.
int countPixels(const QImage &image, QRgb color)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == color;
    }
    return count;
}

} // namespace

class TestLineTool : public QObject {
    Q_OBJECT

private:
    // Its owner() is the object handed to new tools, and the history's callback searches that
    // object's children for them.
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<DrawingMenu> m_menu;
    std::unique_ptr<DrawingHistory> m_history;
    QGraphicsScene m_scene;

    // The caller gets a bare pointer and does not delete it. The context holds plain pointers to
    // scene, menu and history, so a tool must not be used after cleanup() has dropped them.
    LineTool *newTool(bool arrow)
    {
        CaptureContext context;
        context.scene = &m_scene;
        context.menu = m_menu.get();
        context.history = m_history.get();
        return arrow ? new ArrowTool(m_settings->owner(), context)
                     : new LineTool(m_settings->owner(), context);
    }

    // Both widgets are found by object name; renaming one in the menu makes findChild() return
    // null and this helper crash. The size set here is expected as the pen width of the next line.
    void setLineSize(int size)
    {
        m_menu->findChild<QPushButton *>(QStringLiteral("line"))->setChecked(true);
        m_menu->findChild<QSlider *>(QStringLiteral("sizeSlider"))->setValue(size);
    }

private Q_SLOTS:
    // Runs before each data row, so a setting or menu choice made by one row does not reach the
    // next. The settings come first because the history's callback captures their owner.
    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        m_menu = std::make_unique<DrawingMenu>(nullptr);
        // The scene is a plain member that outlives a single row, so the items of the row before
        // must be deleted here.
        m_scene.clear();
        // Tools made here tell each other of items leaving the scene, as the form's tools do.
        m_history =
            std::make_unique<DrawingHistory>([owner = m_settings->owner()](QGraphicsItem *item) {
                // The children are looked up at the time of the call, so tools made after the
                // history are told as well.
                for (ToolBase *tool : owner->findChildren<ToolBase *>())
                    tool->forgetItem(item);
            });
        m_history->setScene(&m_scene);
    }

    // Takes things down in the reverse order of init(): the history's callback holds a bare
    // pointer to the settings' owner and must go before it.
    void cleanup()
    {
        m_history.reset();
        m_menu.reset();
        m_settings.reset();
    }

    // The scripts end with a move to 80 80 after the line is finished, to show that it no longer
    // follows the mouse.
    void drawsLines_data()
    {
        QTest::addColumn<bool>("arrow");
        QTest::addColumn<bool>("doubleClickDrawing");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QLineF>("line");
        for (bool arrow : {false, true}) {
            const QString kind = QLatin1String(arrow ? "arrow" : "line");
            QTest::addRow("%s, drag", qPrintable(kind))
                << arrow << false
                << "press 10 10; move 30 30; move 50 20; release 50 20; move 80 80"
                << QLineF(10, 10, 50, 20);
            // Here the release at 30 30 leaves the line open, so the move to 50 20 still stretches
            // it. The press at 60 70 ends it, but the end point stays where the last move put it.
            QTest::addRow("%s, drag, double-click drawing", qPrintable(kind))
                << arrow << true
                << "press 10 10; move 30 30; release 30 30; move 50 20; press 60 70; move 80 80"
                << QLineF(10, 10, 50, 20);
            // The first click leaves the line open and the second press closes it. That press must
            // not start another line, or the scene would hold two items.
            QTest::addRow("%s, two clicks", qPrintable(kind))
                << arrow << true
                << "press 10 10; release 10 10; move 50 20; press 60 70; release 60 70; move 80 80"
                << QLineF(10, 10, 50, 20);
        }
    }

    void drawsLines()
    {
        QFETCH(bool, arrow);
        QFETCH(bool, doubleClickDrawing);
        QFETCH(QString, script);
        QFETCH(QLineF, line);
        Settings::instance()->setDoubleClickDrawing(doubleClickDrawing);
        play(*newTool(arrow), script);
        QCOMPARE(m_scene.items().size(), 1);
        // qgraphicsitem_cast() compares type(), so an arrow gets through only while it reports the
        // type of a line item. The dynamic_cast below then tells the two apart.
        auto *item = qgraphicsitem_cast<QGraphicsLineItem *>(m_scene.items().first());
        QVERIFY(item);
        QCOMPARE(dynamic_cast<Arrow *>(item) != nullptr, arrow);
        QCOMPARE(item->line(), line);
        // The test touches nothing in the menu, so red and 2 wide are what a fresh menu yields.
        QCOMPARE(item->pen().color(), QColor(255, 0, 0));
        QCOMPARE(item->pen().widthF(), 2.0);
        QCOMPARE(item->pen().capStyle(), Qt::RoundCap);
        QVERIFY(item->flags() & QGraphicsItem::ItemIsMovable);
        QVERIFY(item->flags() & QGraphicsItem::ItemIsSelectable);
    }

    // A click leaves a zero-length item that counts as drawn; an arrow of zero length paints
    // nothing.
    void clickLeavesZeroLengthItem_data()
    {
        QTest::addColumn<bool>("arrow");
        QTest::newRow("line") << false;
        QTest::newRow("arrow") << true;
    }

    void clickLeavesZeroLengthItem()
    {
        QFETCH(bool, arrow);
        LineTool *tool = newTool(arrow);
        play(*tool, QStringLiteral("press 40 40; release 40 40"));
        QCOMPARE(m_scene.items().size(), 1);
        // Checked for the arrow alone, since a line of no length with round caps can still paint a
        // dot.
        if (arrow)
            QCOMPARE(countPixels(render(m_scene), qRgb(255, 255, 255)), 200 * 150);
        // The script selects nothing, so this has to take the item just drawn.
        tool->deleteSelected();
        QVERIFY(m_scene.items().isEmpty());
    }

    // Delete or undo may take the line in progress; its tool must let go of it and start afresh.
    void lineInProgressTakenAway_data()
    {
        QTest::addColumn<bool>("undo");
        QTest::newRow("Delete") << false;
        QTest::newRow("undo") << true;
    }

    void lineInProgressTakenAway()
    {
        QFETCH(bool, undo);
        Settings::instance()->setDoubleClickDrawing(true);
        LineTool *tool = newTool(false);
        LineTool *other = newTool(true);
        // With double-click drawing on, the click leaves the line following the mouse, so it is
        // still unfinished when it is taken away.
        play(*tool, QStringLiteral("press 10 10; release 10 10; move 30 30"));
        if (undo)
            m_history->undo();
        else
            other->deleteSelected(); // Delete while another tool is current
        QVERIFY(m_scene.items().isEmpty());
        // The first move must not touch the lost line, and the press must start a new one at 50 50
        // instead of ending the old one.
        play(*tool, QStringLiteral("move 40 40; press 50 50; move 70 60"));
        QCOMPARE(m_scene.items().size(), 1);
        QCOMPARE(static_cast<QGraphicsLineItem *>(m_scene.items().first())->line(),
                 QLineF(50, 50, 70, 60));
    }

    // The menu is read when an item is made; later changes leave finished items alone.
    void menuChangesAffectOnlyNewItems()
    {
        LineTool *tool = newTool(false);
        play(*tool, QStringLiteral("press 10 10; move 50 10; release 50 10"));
        setLineSize(5);
        // Has to be arranged before ColorButton() is called, since it answers the next dialog.
        TestSupport::answerNextColorDialog(QColor(0, 0, 255));
        m_menu->ColorButton();
        play(*tool, QStringLiteral("press 10 30; move 50 30; release 50 30"));
        // Ascending order puts the bottom item first, and among siblings of equal z value that is
        // the one added first, so index 0 is the line drawn before the menu changed.
        const QList<QGraphicsItem *> items = m_scene.items(Qt::AscendingOrder);
        const QPen first = static_cast<QGraphicsLineItem *>(items.at(0))->pen();
        const QPen second = static_cast<QGraphicsLineItem *>(items.at(1))->pen();
        QCOMPARE(first.color(), QColor(255, 0, 0));
        QCOMPARE(first.widthF(), 2.0);
        QCOMPARE(second.color(), QColor(0, 0, 255));
        QCOMPARE(second.widthF(), 5.0);
    }

    // The head's back corners lie head size (width x 7) from the tip, about 18 degrees either side
    // of the line, pointing back along it.
    void arrowHeadPointsAlongTheLine_data()
    {
        QTest::addColumn<QPointF>("direction");
        QTest::addColumn<int>("width");
        // These are unit vectors (0.6 and 0.8 square to a sum of 1), so the line is 100 long in
        // whichever direction. Scene y grows downwards, which makes 0, -1 point up.
        const QList<QPair<const char *, QPointF>> directions = {
            {"right", {1, 0}}, {"left", {-1, 0}},        {"up", {0, -1}},
            {"down", {0, 1}},  {"diagonal", {0.6, 0.8}}, {"diagonal up left", {-0.8, -0.6}}};
        for (const auto &[name, direction] : directions) {
            for (int width = 1; width <= 5; ++width)
                QTest::addRow("%s, width %d", name, width) << direction << width;
        }
    }

    void arrowHeadPointsAlongTheLine()
    {
        QFETCH(QPointF, direction);
        QFETCH(int, width);
        const QPointF start(200, 200);
        const QPointF end = start + direction * 100;
        Arrow arrow(nullptr);
        arrow.setPen(QPen(Qt::red, width));
        arrow.setLine(QLineF(start, end));
        const QPolygonF head = arrow.arrowHead();
        // The item must derive the head size from its own pen: a width of 5 gives 35.
        QCOMPARE(head, Arrow::headPolygon(QLineF(start, end), 7.0 * width));
        QCOMPARE(head.size(), 3);
        QCOMPARE(head.at(0), end);
        // Runs from the tip towards the start. A head pointing the wrong way would measure about
        // 162 degrees against it, not 18.
        const QPointF back = start - end;
        for (int i : {1, 2}) {
            const QPointF corner = head.at(i) - end;
            QVERIFY(qAbs(std::hypot(corner.x(), corner.y()) - 7.0 * width) < 1e-9);
            const qreal angle = degrees(corner, back);
            QVERIFY2(angle > 17 && angle < 19.5, qPrintable(QString::number(angle)));
        }
        // One corner on each side of the line.
        const QPointF c1 = head.at(1) - end;
        const QPointF c2 = head.at(2) - end;
        // Each factor is a cross product whose sign tells the side of the line. For the
        // right-pointing arrow, back is -100, 0 and the factors are -100 times each corner's y, so
        // the product is negative just when the corners lie on opposite sides.
        QVERIFY((back.x() * c1.y() - back.y() * c1.x()) * (back.x() * c2.y() - back.y() * c2.x()) <
                0);
        QVERIFY(arrow.boundingRect().contains(head.boundingRect()));
    }

    void zeroLengthArrowHasNoHead()
    {
        // Without length there is no direction to point in, so the result is an empty polygon
        // whatever the size asked for.
        QVERIFY(Arrow::headPolygon(QLineF(5, 5, 5, 5), 14).isEmpty());
    }

    // Selected, the arrow shows a dashed black box spanning its end points.
    void selectedArrowShowsItsBox()
    {
        // Made on the heap because addItem() hands it to the scene, which deletes it on clear();
        // the arrows on the stack in other tests are not added to a scene.
        auto *arrow = new Arrow(nullptr);
        arrow->setPen(QPen(Qt::red, 2));
        arrow->setLine(20, 20, 120, 70);
        m_scene.addItem(arrow);
        QCOMPARE(countPixels(render(m_scene), qRgb(0, 0, 0)), 0);
        arrow->setSelected(true);
        const QImage selected = render(m_scene);
        // The strip is the row y = 70 from x = 20 to 79, well away from the tip at 120 70. The
        // line is dashed, so just over 10 of its 60 pixels need to be black.
        QVERIFY(countPixels(selected.copy(20, 70, 60, 1), qRgb(0, 0, 0)) > 10); // bottom edge
        QVERIFY(countPixels(selected.copy(120, 25, 1, 30), qRgb(0, 0, 0)) > 5); // right edge
        arrow->setSelected(false);
        QCOMPARE(countPixels(render(m_scene), qRgb(0, 0, 0)), 0);
    }

    // A short arrow's head reaches behind its start; the item must cover what it paints or
    // moving it would leave traces.
    void boundingRectCoversTheHead()
    {
        Arrow arrow(nullptr);
        arrow.setPen(QPen(Qt::red, 5));
        arrow.setLine(100, 100, 104, 100);
        // The head is 35 long on a line of 4, so its back corners lie near x = 71, left of the
        // start at 100. The margin of 2.5 is half the pen width, the part of the outline that
        // falls outside the polygon.
        const QRectF head = arrow.arrowHead().boundingRect().adjusted(-2.5, -2.5, 2.5, 2.5);
        QVERIFY(arrow.boundingRect().contains(head));
    }
};

// Creates the QApplication that the menu's widgets need.
QTEST_MAIN(TestLineTool)
#include "tst_linetool.moc"
