/*
 * Runs in two roles, chosen in main() by an environment variable. Without it the Qt Test class
 * runs, and its slots start this executable again with the variable and Qt's scale factor set;
 * with it the process performs one check on a real overlay and exits. The verdict travels back as
 * the exit code: 0 for success, 1 for a failed check, 2 when the overlay was not exposed in time,
 * and -1 from runScaled() for a crash or timeout.
 */
#include "capture/menu/drawingmenu.h"
#include "capture/overlay/captureform.h"
#include "capture/overlay/myqgraphicsview.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <cstdio>

// On a screen scaled by 2 the overlay works in the toolkit's logical pixels, but the sent image
// keeps the screen's device pixels. The test runs this executable again with the scale set; that
// run opens the overlay and checks it.

namespace {

// The value names the check to run. A new check needs its own branch in main(), or the child would
// run the whole test again.
const char *const kChildVariable = "GLIMRA_SCALED_SCREEN_CHECK";

// Returns the condition so that checks can be chained with &&; the chain stops at the first
// failure, and that one is printed.
bool check(bool condition, const char *what)
{
    if (!condition)
        std::fprintf(stderr, "scaled screen: %s\n", what);
    return condition;
}

int checkOverlayOnScaledScreen(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSupport::ScopedSettings settings;
    TestSupport::clearActiveWindow();
    // Has to be on the screen before the overlay opens, so that the grab contains it.
    auto window = TestSupport::showPattern(QRect(0, 0, 300, 200));
    CaptureForm form(nullptr);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;

    QWidget *viewport = form.findChild<MyQGraphicsView *>()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(viewport, QPoint(20, 30));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(20, 30));
    const QSize device = QGuiApplication::primaryScreen()->virtualGeometry().size() * 2;
    const bool grabbed =
        check(form.screenshot().devicePixelRatio() == 2, "grab in device pixels") &&
        check(form.screenshot().size() == device, "grab size");
    form.Send();

    const QImage image = form.resultPixmap.toImage();
    // The drag from 10 10 to 20 30 includes both corners, so it is 11 by 21 logical pixels and 22
    // by 42 in the image. The image starts at device pixel 20 20.
    const bool ok =
        grabbed &&
        check(form.sendAccepted && image.size() == QSize(22, 42), "image in device pixels") &&
        check(TestSupport::showsPattern(image, QPoint(20, 20), 2), "image shows the screen");
    return ok ? 0 : 1;
}

// The limits allow for rounding but reject a half-covered row: red mixed evenly with white has
// green and blue near 128.
bool isRed(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

// A line of 2 pixels on the screen is 4 in the image, drawn there at full resolution: its edges
// are sharp, no row half covered.
int checkLineOnScaledScreen(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSupport::ScopedSettings settings;
    TestSupport::clearActiveWindow();
    CaptureForm form(nullptr);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    auto *menu = form.findChild<DrawingMenu *>();
    QWidget *viewport = form.findChild<MyQGraphicsView *>()->viewport();
    menu->chooseTool(ToolMode::Line);
    TestSupport::drag(viewport, QPoint(400, 300), QPoint(600, 300));
    menu->chooseTool(ToolMode::Selection);
    TestSupport::drag(viewport, QPoint(380, 280), QPoint(620, 320));
    form.Send();

    const QImage image = form.resultPixmap.toImage();
    // From 380 280 to 620 320 with both corners is 241 by 41, doubled to 482 by 82.
    if (!check(form.sendAccepted && image.size() == QSize(482, 82), "image in device pixels"))
        return 1;
    QString column;
    // The line at y = 300 lies 20 below the selection's top, so its centre is at 40 in the image
    // and its 4 rows are 38 to 41. Column 240 is logical x = 500, the middle of the line.
    for (int y = 36; y < 44; ++y)
        column += isRed(image.pixel(240, y)) ? QLatin1Char('x') : QLatin1Char('.');
    return check(column == QLatin1String("..xxxx.."), qPrintable("line rows " + column)) ? 0 : 1;
}

} // namespace

class TestScaledScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sentImageKeepsDevicePixels() { QCOMPARE(runScaled("overlay"), 0); }
    void linesKeepTheirSizeOnScreen() { QCOMPARE(runScaled("line"), 0); }

private:
    static int runScaled(const char *check)
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        environment.insert(QLatin1String(kChildVariable), QLatin1String(check));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        // Also false when the child could not be started. The second wait lets a killed child end
        // before its QProcess is destroyed.
        if (!child.waitForFinished(30000)) {
            child.kill();
            child.waitForFinished();
            return -1;
        }
        // After a crash the exit code means nothing, so it is not passed on.
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }
};

int main(int argc, char **argv)
{
    // Read before a QApplication exists, because the checks create their own and a process may
    // have just one.
    const QByteArray child = qgetenv(kChildVariable);
    if (child == "overlay")
        return checkOverlayOnScaledScreen(argc, argv);
    if (child == "line")
        return checkLineOnScaledScreen(argc, argv);
    QApplication app(argc, argv);
    TestScaledScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledscreen.moc"
