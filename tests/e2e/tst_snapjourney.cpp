#include "e2e/journeyhelpers.h"
#include "support/accessibilitybus.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QtTest>

#include <cstdio>

// Under a window manager the built program's selection follows the window under the pointer: its
// frame exactly, the topmost where windows overlap, and a click then Return saves that frame's
// pixels. With Ctrl held it follows the parts of a window whose application is on the
// accessibility bus. The test starts its own X server with openbox and runs this executable again
// there.

namespace {

const char *const kChildVariable = "GLIMRA_SNAP_JOURNEY";

bool check(bool condition, const QString &what)
{
    if (!condition)
        std::fprintf(stderr, "snap journey: %s\n", qPrintable(what));
    return condition;
}

bool xdotool(const QString &command)
{
    return TestSupport::xdotool(command.split(QLatin1Char(' ')));
}

// One capture: the pointer moves onto point after the overlay is open (with Ctrl held, and a
// moment for the part to be told), clicks, Return saves.
QImage captureAt(Journey::Program &program, const QPoint &point, const QString &file,
                 bool ctrl = false)
{
    if (!xdotool(QStringLiteral("mousemove 1270 790 sleep 0.2")) || !program.startCapture()) {
        std::fprintf(stderr, "snap journey: no overlay\n");
        return {};
    }
    const QString at = QStringLiteral("%1 %2").arg(point.x()).arg(point.y());
    const QString gesture =
        ctrl ? QStringLiteral("keydown ctrl mousemove %1 sleep 0.1 mousemove %2 %3 sleep 1 click 1 "
                              "keyup ctrl")
                   .arg(at)
                   .arg(point.x() + 1)
                   .arg(point.y())
             : QStringLiteral("mousemove %1 sleep 0.2 click 1").arg(at);
    if (!xdotool(QStringLiteral("mousemove 1200 700 sleep 0.1 ") + gesture +
                 QStringLiteral(" sleep 0.2 key Return")) ||
        !program.waitForOverlayGone()) {
        std::fprintf(stderr, "snap journey: the overlay stays\n");
        return {};
    }
    QImage saved;
    if (!QTest::qWaitFor(
            [&] { return saved.load(file) || saved.load(QString(file).replace(".png", ".jpg")); },
            5000))
        std::fprintf(stderr, "snap journey: nothing saved as %s but %s\n", qPrintable(file),
                     qPrintable(QDir(QFileInfo(file).path()).entryList(QDir::Files).join(' ')));
    return saved.convertToFormat(QImage::Format_RGB32);
}

// PNG holds the pixels exactly; a rectangle of many colours (several title bars, a button's
// smoothed text) is a JPEG, close to them: a wrong rectangle or an edge off by a pixel differs by
// far more.
bool savedExactly(const QImage &saved, const QImage &expected, const QString &file,
                  const char *what)
{
    const bool png = QFileInfo::exists(file);
    const double difference = Journey::meanDifference(saved, expected);
    return check(saved.size() == expected.size(), QStringLiteral("%1: saved %2x%3, expected %4x%5")
                                                      .arg(QLatin1String(what))
                                                      .arg(saved.width())
                                                      .arg(saved.height())
                                                      .arg(expected.width())
                                                      .arg(expected.height())) &&
           check(png ? difference == 0 : difference < 2,
                 QStringLiteral("%1: pixels differ from the expected ones by %2 (%3)")
                     .arg(QLatin1String(what))
                     .arg(difference)
                     .arg(QLatin1String(png ? "PNG" : "JPEG")));
}

// A window of known widgets on top, its application on the accessibility bus: Ctrl and a click
// take one button's pixels.
bool snapsToAPart(Journey::Program &program, AccessibilityBus &accessibility, const QString &file)
{
    if (!check(!accessibility.showWindow(QPoint(150, 120), true).isEmpty(),
               QStringLiteral("the window of parts did not come up")))
        return false;
    // The manager frames and places it, and its application tells the registry of it.
    QTest::qWait(1500);
    const QRect save = accessibility.whereNow().value(QStringLiteral("save"));
    xdotool(QStringLiteral("mousemove 1270 790"));
    const QImage screen = Journey::screenNow();
    const QImage saved = captureAt(program, save.center(), file, true);
    return savedExactly(saved, screen.copy(save), file, "a button with Ctrl");
}

int snapUnderWindowManager(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSupport::ScopedHome home;
    QTemporaryDir shots;
    Journey::writeSettings("DefaultUploader=Save to file\nSaveToFilePath=" + shots.path().toUtf8() +
                           "\n");

    // Shown bottom first; each overlaps the one before.
    auto bottom = Journey::showWindow(QRect(100, 100, 400, 300), QColor(0x00, 0x66, 0x99));
    auto middle = Journey::showWindow(QRect(300, 220, 400, 300), QColor(0xbf, 0x61, 0x6a));
    auto top = Journey::showWindow(QRect(500, 340, 400, 300), QColor(0xa3, 0xbe, 0x8c));
    if (!bottom || !middle || !top) {
        std::fprintf(stderr, "snap journey: the windows are not framed\n");
        return 2;
    }
    AccessibilityBus accessibility;
    if (!accessibility.start()) {
        std::fprintf(stderr, "snap journey: no accessibility bus\n");
        return 2;
    }
    Journey::Program program(
        {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), accessibility.address()}});
    if (!program.isReady()) {
        std::fprintf(stderr, "snap journey: the program did not start\n");
        return 2;
    }

    struct Case {
        const char *what;
        QPoint point;
        QWidget *window;
    };
    const Case cases[] = {
        {"bottom window alone", QPoint(150, 150), bottom.get()},
        {"middle above bottom", QPoint(350, 300), middle.get()},
        {"top above middle", QPoint(550, 450), top.get()},
    };
    bool ok = true;
    int number = 0;
    for (const Case &c : cases) {
        const QImage screen = Journey::screenNow();
        const QRect frame = c.window->frameGeometry();
        const QString file = shots.filePath(QString::number(++number) + QStringLiteral(".png"));
        const QImage saved = captureAt(program, c.point, file);
        ok = savedExactly(saved, screen.copy(frame), file, c.what) && ok;
    }
    const QString file = shots.filePath(QString::number(++number) + QStringLiteral(".png"));
    ok = snapsToAPart(program, accessibility, file) && ok;
    return ok ? 0 : 1;
}

} // namespace

class TestSnapJourney : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void snapsToWindowsUnderOpenbox()
    {
        TestSupport::PrivateDisplay display({"-screen", "0", "1280x800x24"});
        QVERIFY(!display.name().isEmpty());
        display.start(QStringLiteral("openbox"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return display.run(
                    QStringLiteral("sh"),
                    {"-c", "xprop -root _NET_SUPPORTED | grep -q _NET_CLIENT_LIST_STACKING"});
            },
            20000));
        QCOMPARE(display.runSelf(kChildVariable, {}, 90000), 0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return snapUnderWindowManager(argc, argv);
    QApplication app(argc, argv);
    TestSnapJourney test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_snapjourney.moc"
