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

const char *const kChildVariable = "GLIMRA_SCALED_SCREEN_CHECK";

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
    const bool ok =
        grabbed &&
        check(form.sendAccepted && image.size() == QSize(22, 42), "image in device pixels") &&
        check(TestSupport::showsPattern(image, QPoint(20, 20), 2), "image shows the screen");
    return ok ? 0 : 1;
}

} // namespace

class TestScaledScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sentImageKeepsDevicePixels()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        environment.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        const bool finished = child.waitForFinished(30000);
        if (!finished)
            child.kill();
        QVERIFY(finished);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kChildVariable))
        return checkOverlayOnScaledScreen(argc, argv);
    QApplication app(argc, argv);
    TestScaledScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledscreen.moc"
