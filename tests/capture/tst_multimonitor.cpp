#include "capture/overlay/captureform.h"
#include "capture/overlay/myqgraphicsview.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QProcess>
#include <QScreen>
#include <QtTest>

#include <cstdio>

// The test starts its own X server with two monitors side by side and runs this executable again
// on it; that second run opens the overlay there and checks it. The monitors are RandR monitors
// on one screen, as a desktop with two displays has them (Xvfb's Xinerama would stack its screens
// on top of each other).

namespace {

const char *const kChildVariable = "GLIMRA_TWO_MONITOR_CHECK";
const QRect kDesktop(0, 0, 800 + 640, 600);

bool check(bool condition, const char *what)
{
    if (!condition)
        std::fprintf(stderr, "two monitors: %s\n", what);
    return condition;
}

int checkOverlayOnTwoMonitors(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSupport::ScopedSettings settings;
    // A window across the border between the monitors.
    const QRect across(700, 100, 200, 200);
    auto window = TestSupport::showPattern(across);
    CaptureForm form(nullptr);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;

    QWidget *viewport = form.findChild<MyQGraphicsView *>()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, across.topLeft());
    QTest::mouseMove(viewport, across.bottomRight());
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, across.bottomRight());
    const bool grabbed =
        check(form.screenshot().size() == kDesktop.size(), "grab covers both monitors") &&
        check(TestSupport::showsPattern(form.screenshot().toImage().copy(across), across.topLeft()),
              "grab shows both monitors");
    form.Send();

    const bool ok =
        grabbed && check(QGuiApplication::screens().size() == 2, "Qt sees two screens") &&
        check(QGuiApplication::primaryScreen()->virtualGeometry() == kDesktop, "virtual desktop") &&
        check(form.geometry() == kDesktop, "overlay covers both monitors") &&
        check(form.sendAccepted &&
                  TestSupport::showsPattern(form.resultPixmap.toImage(), across.topLeft()),
              "sent image spans both monitors");
    return ok ? 0 : 1;
}

} // namespace

class TestMultiMonitor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void overlayCoversBothMonitors()
    {
        TestSupport::PrivateDisplay display({"-screen", "0", "1440x600x24"});
        QVERIFY(!display.name().isEmpty());
        const QString xrandr = QStringLiteral("xrandr");
        QVERIFY(display.run(xrandr, {"--setmonitor", "LEFT", "800/211x600/158+0+0", "screen"}));
        QVERIFY(display.run(xrandr, {"--setmonitor", "RIGHT", "640/169x480/127+800+0", "none"}));
        QCOMPARE(display.runSelf(kChildVariable), 0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return checkOverlayOnTwoMonitors(argc, argv);
    QApplication app(argc, argv);
    TestMultiMonitor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_multimonitor.moc"
