#include "e2e/journeyhelpers.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <cstdio>

// On a 3840 x 2160 X screen scaled by the desktop's Xft.dpi (192: 200 %, 144: 150 %) under a
// window manager, the built program saves exactly the device pixels that were selected: the
// active window at once, a hovered and clicked window, a drag. Frames lie at odd device pixels,
// which at 150 % fall between logical ones. The test starts its own X server with openbox and runs
// this executable again there, unscaled, so that its windows, pointer moves and reference pictures
// are all in device pixels.

namespace {

const char *const kChildVariable = "GLIMRA_SCALED_JOURNEY";
const char *const kDpiVariable = "GLIMRA_SCALED_JOURNEY_DPI";

bool check(bool condition, const QString &what)
{
    if (!condition)
        std::fprintf(stderr, "scaled journey: %s\n", qPrintable(what));
    return condition;
}

bool xdotool(const QString &command)
{
    return TestSupport::xdotool(command.split(QLatin1Char(' ')));
}

QImage savedAs(const QString &file)
{
    QImage saved;
    const QString jpeg = QString(file).replace(QStringLiteral(".png"), QStringLiteral(".jpg"));
    if (!QTest::qWaitFor([&] { return saved.load(file) || saved.load(jpeg); }, 10000))
        std::fprintf(stderr, "scaled journey: nothing saved as %s but %s\n", qPrintable(file),
                     qPrintable(QDir(QFileInfo(file).path()).entryList(QDir::Files).join(' ')));
    return saved.convertToFormat(QImage::Format_RGB32);
}

// PNG holds the pixels exactly; a picture of many colours is a JPEG, close to them: a wrong
// rectangle or an edge off by a pixel differs by far more.
bool savedExactly(const QImage &saved, const QImage &expected, const QString &file,
                  const QString &what)
{
    const bool png = QFileInfo::exists(file);
    const double difference = Journey::meanDifference(saved, expected);
    return check(saved.size() == expected.size(), QStringLiteral("%1: saved %2x%3, expected %4x%5")
                                                      .arg(what)
                                                      .arg(saved.width())
                                                      .arg(saved.height())
                                                      .arg(expected.width())
                                                      .arg(expected.height())) &&
           check(png ? difference == 0 : difference < 2,
                 QStringLiteral("%1: pixels differ from the screen's by %2")
                     .arg(what)
                     .arg(difference));
}

// The device pixels a drag between two device pixels selects: the overlay takes the pointer in
// whole logical pixels, each corner's pixel included.
QRect draggedPixels(const QPoint &from, const QPoint &to, qreal ratio)
{
    const auto logical = [ratio](int device) {
        return int(std::lround(device / ratio));
    };
    const auto device = [ratio](int value) {
        return int(std::lround(value * ratio));
    };
    return QRect(QPoint(device(logical(from.x())), device(logical(from.y()))),
                 QPoint(device(logical(to.x()) + 1) - 1, device(logical(to.y()) + 1) - 1));
}

enum class Gesture { ReturnAtOnce, HoverAndClick, Drag };

struct Case {
    const char *what;
    Gesture gesture;
    QWidget *window; // the one expected, or null for a drag
    QPoint point;    // hovered, or the drag's start
    QPoint end;      // the drag's end
};

// One capture from the hotkey to the saved file; the pointer rests away from the windows first.
bool capture(Journey::Program &program, const Case &c)
{
    if (!xdotool(QStringLiteral("mousemove 3700 2000 sleep 0.2")) || !program.startCapture())
        return check(false, QStringLiteral("%1: no overlay").arg(QLatin1String(c.what)));
    const QString at = QStringLiteral("%1 %2").arg(c.point.x()).arg(c.point.y());
    bool done = true;
    switch (c.gesture) {
    case Gesture::ReturnAtOnce:
        done = xdotool(QStringLiteral("key Return"));
        break;
    case Gesture::HoverAndClick:
        done = xdotool(QStringLiteral("mousemove 3600 1900 sleep 0.1 mousemove ") + at +
                       QStringLiteral(" sleep 0.2 click 1 sleep 0.2 key Return"));
        break;
    case Gesture::Drag:
        done = program.selectAndSend(QRect(c.point, c.end));
        break;
    }
    return check(done && program.waitForOverlayGone(),
                 QStringLiteral("%1: the overlay stays").arg(QLatin1String(c.what)));
}

int journeysOnScaledScreen(int argc, char **argv)
{
    QApplication app(argc, argv);
    const qreal ratio = qEnvironmentVariableIntValue(kDpiVariable) / 96.0;
    TestSupport::ScopedHome home;
    QTemporaryDir shots;
    Journey::writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + shots.path().toUtf8() +
                           "\n");

    // Shown bottom first, each overlapping the one before, at odd device pixels.
    auto bottom = Journey::showWindow(QRect(301, 201, 1003, 637), QColor(0x00, 0x66, 0x99));
    auto middle = Journey::showWindow(QRect(901, 561, 1003, 637), QColor(0xbf, 0x61, 0x6a));
    auto top = Journey::showWindow(QRect(1501, 921, 1003, 637), QColor(0xa3, 0xbe, 0x8c));
    if (!bottom || !middle || !top) {
        std::fprintf(stderr, "scaled journey: the windows are not framed\n");
        return 2;
    }
    Journey::Program program({{QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"), QStringLiteral("1")}});
    if (!program.isReady()) {
        std::fprintf(stderr, "scaled journey: the program did not start\n");
        return 2;
    }

    const Case cases[] = {
        {"the active window, Return at once", Gesture::ReturnAtOnce, top.get(), {}, {}},
        {"the bottom window, hovered and clicked",
         Gesture::HoverAndClick,
         bottom.get(),
         QPoint(400, 300),
         {}},
        {"the middle window above the bottom one",
         Gesture::HoverAndClick,
         middle.get(),
         QPoint(1000, 700),
         {}},
        {"the top window, hovered and clicked",
         Gesture::HoverAndClick,
         top.get(),
         QPoint(2400, 1500),
         {}},
        {"a drag across the frames", Gesture::Drag, nullptr, QPoint(1201, 703), QPoint(1998, 1304)},
    };
    bool ok = true;
    int number = 0;
    for (const Case &c : cases) {
        const QImage screen = Journey::screenNow();
        const QRect expected =
            c.window ? c.window->frameGeometry() : draggedPixels(c.point, c.end, ratio);
        const QString file = shots.filePath(QString::number(++number) + QStringLiteral(".png"));
        const QString what =
            QStringLiteral("%1 at %2 %").arg(QLatin1String(c.what)).arg(ratio * 100);
        ok = capture(program, c) &&
             savedExactly(savedAs(file), screen.copy(expected), file, what) && ok;
    }
    return ok ? 0 : 1;
}

} // namespace

class TestScaledJourneys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savesTheSelectedDevicePixels_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::newRow("200 %") << 192;
        QTest::newRow("150 %") << 144;
    }

    void savesTheSelectedDevicePixels()
    {
        QFETCH(int, dpi);
        TestSupport::PrivateDisplay display({"-screen", "0", "3840x2160x24"});
        QVERIFY(!display.name().isEmpty());
        QVERIFY(display.run(QStringLiteral("sh"),
                            {"-c", QStringLiteral("echo 'Xft.dpi: %1' | xrdb -merge").arg(dpi)}));
        display.start(QStringLiteral("openbox"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return display.run(
                    QStringLiteral("sh"),
                    {"-c", "xprop -root _NET_SUPPORTED | grep -q _NET_CLIENT_LIST_STACKING"});
            },
            20000));
        QCOMPARE(
            display.runSelf(kChildVariable,
                            {QStringLiteral("QT_ENABLE_HIGHDPI_SCALING=0"),
                             QStringLiteral("%1=%2").arg(QLatin1String(kDpiVariable)).arg(dpi)},
                            150000),
            0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return journeysOnScaledScreen(argc, argv);
    QApplication app(argc, argv);
    TestScaledJourneys test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledjourneys.moc"
