#include "capture/items/stepmarker.h"
#include "capture/tools/markertool.h"
#include "e2e/journeyhelpers.h"
#include "e2e/stage.h"
#include "support/testsupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QtTest>

#include <memory>
#include <set>

using Journey::Program;
using Journey::waitForPopup;

namespace {

// In the flat half of the backdrop, clear of the popup; the tools draw inside it.
const QRect kSelection(300, 150, 500, 350);
// Black and white "text" on the screen, inside the selection.
const QRect kText(560, 380, 200, 100);

bool xdotool(const QString &command)
{
    return TestSupport::xdotool(command.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

bool keys(const QString &names) { return Journey::pressKeys(names); }

// A drag through the points, in steps a hand would make.
bool drag(const QList<QPoint> &points, bool shift = false)
{
    QString command = QStringLiteral("mousemove %1 %2 sleep 0.1 ")
                          .arg(points.first().x())
                          .arg(points.first().y());
    if (shift)
        command += QStringLiteral("keydown shift sleep 0.1 ");
    command += QStringLiteral("mousedown 1 sleep 0.05 ");
    for (const QPoint &point : points.mid(1))
        command += QStringLiteral("mousemove %1 %2 sleep 0.05 ").arg(point.x()).arg(point.y());
    command += QStringLiteral("mouseup 1 sleep 0.1 ");
    if (shift)
        command += QStringLiteral("keyup shift ");
    return xdotool(command + QStringLiteral("sleep 0.2"));
}

bool clickAt(QPoint point)
{
    return xdotool(QStringLiteral("mousemove %1 %2 sleep 0.1 click 1 sleep 0.2")
                       .arg(point.x())
                       .arg(point.y()));
}

std::unique_ptr<QLabel> showText()
{
    auto label = std::make_unique<QLabel>();
    label->setWindowFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    label->setAttribute(Qt::WA_ShowWithoutActivating);
    label->setGeometry(kText);
    label->setPixmap(QPixmap::fromImage(TestSupport::checkerboard(kText.size())));
    label->show();
    if (!QTest::qWaitForWindowExposed(label.get()))
        qWarning("the text is not on screen");
    QTest::qWait(300);
    return label;
}

QImage screenImage(const QRect &rect)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage saved(const QString &path) { return QImage(path).convertToFormat(QImage::Format_RGB32); }

using Journey::clipboardImage;

// In image coordinates of the selection.
QRect inImage(const QRect &screen) { return screen.translated(-kSelection.topLeft()); }

// Every pixel outside the mark, a screen rectangle, is the desktop's own.
bool sameOutside(const QImage &image, const QImage &desktop, const QRect &mark)
{
    const QRect inside = inImage(mark);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!inside.contains(x, y) && image.pixel(x, y) != desktop.pixel(x, y)) {
                qWarning("pixel %d, %d of the image differs from the desktop", x, y);
                return false;
            }
        }
    }
    return true;
}

bool reddish(QRgb pixel) { return qRed(pixel) > qGreen(pixel) + 80; }

// The shortest run of one colour along the rows and the columns of the image's rectangle.
int shortestRun(const QImage &image, const QRect &rect)
{
    int shortest = INT_MAX;
    const auto scan = [&](int lines, int length, auto pixel) {
        for (int line = 0; line < lines; ++line) {
            int run = 1;
            for (int i = 1; i <= length; ++i) {
                if (i < length && pixel(line, i) == pixel(line, i - 1)) {
                    ++run;
                } else {
                    // A run that the next block merely continues in the same colour is longer,
                    // never shorter: only the shortest can reveal a sliver.
                    shortest = qMin(shortest, run);
                    run = 1;
                }
            }
        }
    };
    scan(rect.height(), rect.width(),
         [&](int y, int x) { return image.pixel(rect.left() + x, rect.top() + y); });
    scan(rect.width(), rect.height(),
         [&](int x, int y) { return image.pixel(rect.left() + x, rect.top() + y); });
    return shortest;
}

} // namespace

// Each drawing tool through the built program, chosen by its key, drawn with the real pointer and
// checked in the saved file: the mark where it was drawn, and every other pixel the desktop's.
class TestDrawingJourneys : public QObject {
    Q_OBJECT

private:
    Journey::Stage m_stage;
    std::unique_ptr<QTemporaryDir> m_shots;
    std::unique_ptr<QLabel> m_text;

    QString shot(int number) const
    {
        return m_shots->filePath(QString::number(number) + QStringLiteral(".png"));
    }

    // A capture of kSelection with the tool's key pressed and draw() done; the desktop as it was
    // comes back in desktop. True once the file is saved.
    template <typename Draw>
    bool captureDrawn(Program &program, const QString &key, Draw draw, QImage *desktop)
    {
        *desktop = screenImage(kSelection);
        if (!program.startCapture() || !program.select(kSelection) || !keys(key) || !draw())
            return false;
        return keys(QStringLiteral("Return")) && program.waitForOverlayGone() &&
               waitForPopup(QStringLiteral("Saved to ") + shot(1));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_stage.isReady());
        m_text = showText();
    }

    void cleanupTestCase() { m_text.reset(); }

    void init()
    {
        m_stage.reset();
        m_shots = std::make_unique<QTemporaryDir>();
        Journey::writeSettings(
            "DefaultUploader=Save to file\nSaveToFilePath=" + m_shots->path().toUtf8() + "\n");
    }

    void cleanup() { m_shots.reset(); }

    // The outline's pixels in the menu's red at points on it; inside and around it the desktop.
    void outlinesAndStrokes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QList<QPoint>>("path");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QList<QPoint>>("onMark");
        QTest::addColumn<QRect>("mark");
        QTest::newRow("rectangle") << "r" << QList<QPoint>{{550, 200}, {620, 260}, {700, 300}}
                                   << false << QList<QPoint>{{550, 250}, {700, 250}, {620, 200}}
                                   << QRect(QPoint(545, 195), QPoint(705, 305));
        QTest::newRow("circle with Shift")
            << "e" << QList<QPoint>{{550, 180}, {600, 200}, {650, 200}} << true
            << QList<QPoint>{{600, 180}, {550, 230}, {650, 230}, {600, 280}}
            << QRect(QPoint(545, 175), QPoint(655, 285));
        QTest::newRow("pen")
            << "p" << QList<QPoint>{{520, 200}, {560, 240}, {600, 200}, {640, 240}, {680, 200}}
            << false << QList<QPoint>{{520, 200}, {680, 200}, {580, 220}}
            << QRect(QPoint(514, 194), QPoint(686, 246));
    }

    void outlinesAndStrokes()
    {
        QFETCH(QString, key);
        QFETCH(QList<QPoint>, path);
        QFETCH(bool, shift);
        QFETCH(QList<QPoint>, onMark);
        QFETCH(QRect, mark);
        Program glimra;
        QVERIFY(glimra.isReady());
        QImage desktop;
        QVERIFY(captureDrawn(
            glimra, key, [&] { return drag(path, shift); }, &desktop));
        const QImage image = saved(shot(1));
        QCOMPARE(image.size(), kSelection.size());
        for (const QPoint &point : onMark)
            QVERIFY2(reddish(image.pixel(point - kSelection.topLeft())),
                     qPrintable(QStringLiteral("no mark at %1, %2").arg(point.x()).arg(point.y())));
        // Inside the outline the desktop shows through.
        const QPoint centre = inImage(mark).center();
        QCOMPARE(image.pixel(centre), desktop.pixel(centre));
        QVERIFY(sameOutside(image, desktop, mark));
    }

    // Over black and white text, white takes the highlighter's red and black stays black.
    void highlighterKeepsTextReadable()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        QImage desktop;
        const QList<QPoint> path{{580, 420}, {620, 440}, {700, 420}, {740, 430}};
        QVERIFY(captureDrawn(
            glimra, QStringLiteral("h"), [&] { return drag(path, true); }, &desktop));
        const QImage image = saved(shot(1));
        std::set<QRgb> colours;
        for (int x = 590; x < 730; ++x)
            colours.insert(image.pixel(QPoint(x, 425) - kSelection.topLeft()));
        QCOMPARE(colours, (std::set<QRgb>{0xff000000, 0xffff0000}));
        QVERIFY(sameOutside(image, desktop, QRect(QPoint(560, 400), QPoint(760, 450))));
    }

    // The text under the area is gone for good: the saved and the copied image hold blocks of
    // its averages, none of its black or white, and the same bytes.
    void pixelateHidesTheText()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        QImage desktop;
        const QRect area(QPoint(570, 390), QPoint(749, 469));
        const auto draw = [&] {
            return drag({area.topLeft(), {650, 430}, area.bottomRight()});
        };
        QVERIFY(captureDrawn(glimra, QStringLiteral("b"), draw, &desktop));
        const QImage image = saved(shot(1));
        const QRect inside = inImage(area);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                QVERIFY2(pixel != 0xff000000 && pixel != 0xffffffff,
                         qPrintable(QStringLiteral("text pixel left at %1, %2").arg(x).arg(y)));
            }
        }
        QVERIFY(shortestRun(image, inside) >= 8);
        QVERIFY(sameOutside(image, desktop, area));

        QVERIFY(glimra.startCapture());
        QVERIFY(glimra.select(kSelection));
        QVERIFY(keys(QStringLiteral("b")));
        QVERIFY(draw());
        QVERIFY(keys(QStringLiteral("ctrl+c")));
        QVERIFY(glimra.waitForOverlayGone());
        QVERIFY(waitForPopup(QStringLiteral("Image copied to the clipboard")));
        QCOMPARE(clipboardImage(), image);
    }

    // Clicks place 1, 2 and 3, each as the marker draws itself, centred on its click.
    void markersCountUp()
    {
        Program glimra;
        QVERIFY(glimra.isReady());
        QImage desktop;
        const QList<QPoint> clicks{{560, 220}, {640, 220}, {720, 220}};
        const auto draw = [&] {
            for (const QPoint &point : clicks) {
                if (!clickAt(point))
                    return false;
            }
            return true;
        };
        QVERIFY(captureDrawn(glimra, QStringLiteral("n"), draw, &desktop));
        QImage expected = desktop;
        {
            QPainter painter(&expected);
            for (int i = 0; i < clicks.size(); ++i) {
                StepMarker marker(i + 1, QColor(255, 0, 0), MarkerTool::diameter(2));
                painter.save();
                painter.translate(clicks[i] - kSelection.topLeft());
                marker.paint(&painter, nullptr, nullptr);
                painter.restore();
            }
        }
        QVERIFY(TestSupport::samePixels(saved(shot(1)), expected));
    }
};

QTEST_MAIN(TestDrawingJourneys)
#include "tst_drawingjourneys.moc"
