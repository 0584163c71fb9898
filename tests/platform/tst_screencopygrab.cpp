/*
 * Shows a window of random pixels in a sway session, grabs the screen with ScreencopyGrab and
 * compares the result pixel by pixel with a picture that grim takes of the same area. Nothing
 * changes on the screen between the two, so they must be equal. The cases go from plain rectangles
 * to areas outside the desktop, scaled outputs and a second output. Those that alter the session
 * or the window put it back afterwards, because the later cases expect one output of 1920 x 1080
 * at scale 1.
 */
#include "platform/wayland/screencopygrab.h"
#include "support/swaysession.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>
#include <QWidget>

using TestSupport::samePixels;

namespace {

// A window of noise, so that any misplaced pixel shows.
class NoiseWindow : public QWidget {
public:
    void reseed(quint32 seed)
    {
        // repaint() draws before it returns, but the compositor still needs time to show the
        // frame, so callers wait before they grab.
        m_seed = seed;
        repaint();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage noise(size(), QImage::Format_RGB32);
        // The generator starts afresh at each paint, so repainting at the same size gives the same
        // pixels and a stray repaint between two grabs does no harm.
        QRandomGenerator random(m_seed);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate() | 0xff000000u;
        }
        QPainter(this).drawImage(0, 0, noise);
    }

private:
    quint32 m_seed = 7;
};

// An image without pixels counts as black too, so the callers check the size of the whole grab
// first.
bool allBlack(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(0, 0, 0))
                return false;
    return true;
}

QImage grab(const QRect &rect, qreal scale = 1)
{
    // The image is returned after the ScreencopyGrab that made it is gone, so it must keep its
    // pixels alive by itself. A failure comes back as a null image, with the reason in the log.
    ScreencopyGrab grab(rect, scale);
    const QImage image = grab.take();
    if (image.isNull())
        qWarning() << "grab failed:" << grab.failure();
    return image;
}

} // namespace

class TestScreencopyGrab : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<NoiseWindow> m_window;

private Q_SLOTS:
    void initTestCase()
    {
        m_window = std::make_unique<NoiseWindow>();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QTest::qWait(300); // until the compositor has shown the window's first frame
    }

    void grabEqualsTheCompositorsCopy_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::newRow("output") << QRect(0, 0, 1920, 1080);
        // Odd offsets and odd sizes show mistakes in row length or starting point that the full
        // output would hide.
        QTest::newRow("part") << QRect(201, 151, 397, 243);
        QTest::newRow("one pixel") << QRect(960, 540, 1, 1);
    }

    void grabEqualsTheCompositorsCopy()
    {
        QFETCH(QRect, rect);
        const QImage image = grab(rect);
        QCOMPARE(image.devicePixelRatio(), 1.0);
        QVERIFY(samePixels(image, SwaySession::grim(rect)));
    }

    void partsOutsideTheDesktopAreBlack()
    {
        // The desktop ends at 1920 x 1080, so just the first 20 columns and 80 rows of this area
        // are on it. The two strips checked for black, to the right and below, overlap in the
        // corner and together cover the rest.
        const QRect rect(1900, 1000, 40, 100);
        const QImage image = grab(rect);
        QCOMPARE(image.size(), rect.size());
        QVERIFY(samePixels(image.copy(0, 0, 20, 80), SwaySession::grim(QRect(1900, 1000, 20, 80))));
        QVERIFY(allBlack(image.copy(20, 0, 20, 100)));
        QVERIFY(allBlack(image.copy(0, 80, 40, 20)));
    }

    // Grabs reuse their shared memory, but never while an image made over it is still alive.
    void heldImageKeepsItsPixels()
    {
        const QRect output(0, 0, 1920, 1080);
        const QImage before = grab(output);
        const QImage shownBefore = SwaySession::grim(output);
        m_window->reseed(11);
        QTest::qWait(300);
        const QImage after = grab(output);
        QVERIFY(samePixels(after, SwaySession::grim(output)));
        // Had the second grab reused the memory under before, it would now show the new noise. The
        // check after this one makes sure that the noise really changed, without which this
        // comparison would prove nothing.
        QVERIFY(samePixels(before, shownBefore));
        QVERIFY(!samePixels(before, after));
        m_window->reseed(7);
        QTest::qWait(300);
    }

    // A scaled output is copied in its device pixels: 3840 x 2160 for 1920 x 1080 logical ones.
    void scaledOutputGivesDevicePixels()
    {
        QVERIFY(SwaySession::setOutput(QStringLiteral("3840x2160"), 2));
        QTest::qWait(300);
        const QImage image = grab(QRect(0, 0, 1920, 1080), 2);
        const QImage reference = SwaySession::grim();
        // The output is set back before the comparisons, since a failed one leaves the function at
        // once and the later cases would then run at scale 2.
        QVERIFY(SwaySession::setOutput(QStringLiteral("1920x1080"), 1));
        QCOMPARE(image.size(), QSize(3840, 2160));
        QCOMPARE(image.devicePixelRatio(), 2.0);
        QVERIFY(samePixels(image, reference));
    }

    // Each output's copy lands at the output's place; where no output is stays black.
    void outputsArePlacedAtTheirPositions()
    {
        QVERIFY(SwaySession::swaymsg({QStringLiteral("create_output")}));
        const QString second = QStringLiteral("HEADLESS-2");
        QVERIFY(SwaySession::swaymsg({QStringLiteral("output"), second, QStringLiteral("mode"),
                                      QStringLiteral("800x600"), QStringLiteral("position"),
                                      QStringLiteral("1920"), QStringLiteral("0")}));
        QTest::qWait(300);
        // The second output starts where the first ends, so both span 1920 + 800 = 2720 columns.
        // It is 600 rows high, which leaves 480 rows beneath it that belong to no output.
        const QImage image = grab(QRect(0, 0, 2720, 1080));
        const QImage left = SwaySession::grim(QRect(), QStringLiteral("HEADLESS-1"));
        const QImage right = SwaySession::grim(QRect(), second);
        // Done ahead of the comparisons, so that a mismatch does not leave the second output on.
        QVERIFY(
            SwaySession::swaymsg({QStringLiteral("output"), second, QStringLiteral("disable")}));
        QCOMPARE(image.size(), QSize(2720, 1080));
        QVERIFY(samePixels(image.copy(0, 0, 1920, 1080), left));
        QVERIFY(samePixels(image.copy(1920, 0, 800, 600), right));
        QVERIFY(allBlack(image.copy(1920, 600, 800, 480)));
    }
};

GLIMRA_WAYLAND_TEST_MAIN(TestScreencopyGrab)

#include "tst_screencopygrab.moc"
