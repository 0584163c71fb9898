#include "capture/overlay/darkenedbackground.h"
#include "capture/overlay/darkening.h"
#include "capture/overlay/highlightedarea.h"
#include "support/testsupport.h"

#include <QBackingStore>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QtTest>

#include <memory>

namespace {

QPixmap patternPixmap(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, TestSupport::patternColor(x, y));
    }
    return QPixmap::fromImage(image);
}

// Black at the overlay's alpha over the colour, as the raster engine blends it.
QRgb darkened(QRgb colour)
{
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(colour);
    QPainter(&pixel).fillRect(pixel.rect(), QColor(0, 0, 0, Darkening::kShade));
    return pixel.pixel(0, 0);
}

QImage renderScene(QGraphicsScene &scene)
{
    QImage image(scene.sceneRect().size().toSize(), QImage::Format_RGB32);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), scene.sceneRect());
    return image;
}

// The scene in a frameless view at the top left of the screen, its first frame painted; null
// when it never showed.
std::unique_ptr<QGraphicsView> showScene(QGraphicsScene &scene)
{
    auto view = std::make_unique<QGraphicsView>(&scene);
    view->setFrameShape(QFrame::NoFrame);
    view->setWindowFlags(Qt::FramelessWindowHint);
    view->setGeometry(QRect(QPoint(0, 0), scene.sceneRect().size().toSize()));
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    QTest::qWait(50);
    return view;
}

} // namespace

class TestHighlightedArea : public QObject {
    Q_OBJECT

private:
    QGraphicsScene m_scene;
    HighlightedArea *m_area = nullptr;

private Q_SLOTS:
    void init()
    {
        m_scene.clear();
        m_scene.setSceneRect(0, 0, 40, 40);
        auto *background = new DarkenedBackground(patternPixmap(QSize(40, 40)));
        m_scene.addItem(background);
        m_area = new HighlightedArea(patternPixmap(QSize(40, 40)), nullptr);
        m_scene.addItem(m_area);
        background->setCoveredBy(m_area);
    }

    void paintsUndimmedPixelsInsideAGreenFrame()
    {
        m_area->setArea(5, 5, 10, 20);
        const QImage image = renderScene(m_scene);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const bool inside = x >= 5 && x <= 15 && y >= 5 && y <= 25;
                const bool frame = !inside && x >= 4 && x <= 16 && y >= 4 && y <= 26;
                const QRgb expected = inside  ? TestSupport::patternColor(x, y)
                                      : frame ? qRgb(0, 255, 0)
                                              : darkened(TestSupport::patternColor(x, y));
                if (image.pixel(x, y) != expected)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }

    void emptyAreaPaintsNothing_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("zero width") << 0 << 20;
        QTest::newRow("zero height") << 10 << 0;
    }

    void emptyAreaPaintsNothing()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        m_area->setArea(5, 5, width, height);
        const QImage image = renderScene(m_scene);
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x)
                QCOMPARE(image.pixel(x, y), darkened(TestSupport::patternColor(x, y)));
        }
    }

    // Moving two edges repaints the strips that changed, never the inside or the frame that stay
    // the same: dragging must stay cheap on a huge desktop.
    void changeRepaintsOnlyWhatChanged()
    {
        QGraphicsScene scene(0, 0, 400, 300);
        scene.addPixmap(patternPixmap(QSize(400, 300)));
        auto *area = new HighlightedArea(patternPixmap(QSize(400, 300)), nullptr);
        scene.addItem(area);
        area->setArea(10, 10, 200, 150);
        const auto view = showScene(scene);
        QVERIFY(view);
        TestSupport::PaintRecorder recorder(view->viewport());

        area->setArea(10, 10, 203, 152);
        QTRY_VERIFY(!recorder.painted.isEmpty());
        QTest::qWait(50);
        const QRegion painted = recorder.painted;
        QVERIFY(painted.contains(QPoint(211, 50))); // new pixels and the new frame
        QVERIFY(painted.contains(QPoint(214, 50)));
        QVERIFY(painted.contains(QPoint(100, 163)));
        QVERIFY(painted.contains(QPoint(211, 9)));    // top frame grows to the right
        QVERIFY(!painted.contains(QPoint(100, 80)));  // the unchanged inside
        QVERIFY(!painted.contains(QPoint(9, 80)));    // the unchanged left frame
        QVERIFY(!painted.contains(QPoint(300, 250))); // the unchanged outside
    }

    // The darkened desktop leaves out the undimmed pixels; where the area shrinks away, the screen
    // shows the darkened desktop again.
    void shrinkingDarkensWhatItLeaves()
    {
        QGraphicsScene scene(0, 0, 400, 300);
        auto *background = new DarkenedBackground(patternPixmap(QSize(400, 300)));
        scene.addItem(background);
        auto *area = new HighlightedArea(patternPixmap(QSize(400, 300)), nullptr);
        scene.addItem(area);
        background->setCoveredBy(area);
        area->setArea(10, 10, 300, 200);
        const auto view = showScene(scene);
        QVERIFY(view);
        area->setArea(10, 10, 100, 50);
        QTest::qWait(100);
        const QImage screen = view->screen()
                                  ->grabWindow(view->winId())
                                  .toImage()
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(screen.pixel(50, 40), TestSupport::patternColor(50, 40));
        QCOMPARE(screen.pixel(200, 150), darkened(TestSupport::patternColor(200, 150)));
        QCOMPARE(screen.pixel(50, 100), darkened(TestSupport::patternColor(50, 100)));
    }

    // A repaint of two strips far apart darkens those strips only, not what lies between them.
    void repaintDarkensOnlyWhatIsRepainted()
    {
        QGraphicsScene scene(0, 0, 400, 300);
        scene.addItem(new DarkenedBackground(patternPixmap(QSize(400, 300))));
        scene.addLine(QLineF(200, 50, 200, 250), QPen(Qt::red, 5));
        const auto view = showScene(scene);
        QVERIFY(view);
        scene.update(QRectF(20, 100, 10, 10));
        scene.update(QRectF(370, 100, 10, 10));
        QTest::qWait(100);
        // The window's own buffer: the screen is only told about the repainted strips.
        QPaintDevice *buffer = view->backingStore()->paintDevice();
        QCOMPARE(buffer->devType(), int(QInternal::Image));
        const QImage stored = static_cast<QImage *>(buffer)->convertToFormat(QImage::Format_RGB32);
        QCOMPARE(stored.pixel(200, 105), qRgb(255, 0, 0));
        QCOMPARE(stored.pixel(25, 105), darkened(TestSupport::patternColor(25, 105)));
    }

    // A view placed inside its window paints off the window's origin; the darkened pixels land
    // where the view is.
    void darkeningFollowsTheViewIntoItsWindow()
    {
        QGraphicsScene scene(0, 0, 400, 300);
        scene.addItem(new DarkenedBackground(patternPixmap(QSize(400, 300))));
        QWidget window;
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setGeometry(0, 0, 440, 340);
        QGraphicsView view(&scene, &window);
        view.setFrameShape(QFrame::NoFrame);
        view.setGeometry(17, 23, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        QPaintDevice *buffer = window.backingStore()->paintDevice();
        QCOMPARE(buffer->devType(), int(QInternal::Image));
        const QImage stored = static_cast<QImage *>(buffer)->convertToFormat(QImage::Format_RGB32);
        for (const QPoint &point : {QPoint(0, 0), QPoint(100, 80), QPoint(399, 299)})
            QCOMPARE(stored.pixel(point + QPoint(17, 23)),
                     darkened(TestSupport::patternColor(point.x(), point.y())));
    }
};

QTEST_MAIN(TestHighlightedArea)
#include "tst_highlightedarea.moc"
