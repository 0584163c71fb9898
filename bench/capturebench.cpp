// Times the capture overlay on the current display: construction (grab and dimming included) to
// the first painted frame, and Send() for a selection of the whole desktop and of a window-sized
// rectangle. scripts/bench capture runs it on Xvfb screens of several sizes.

#include "capture/captureform.h"
#include "capture/myqgraphicsview.h"
#include "core/settings.h"
#include "platform/screengrabber.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return false;
    }
};

double ms(const QElapsedTimer &timer) { return timer.nsecsElapsed() / 1e6; }

struct Run {
    double construct = 0;
    double firstFrame = 0;
    double send = 0;
    double dragStep = 0;
};

Run runOnce(const QRect &selection)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    CaptureForm form(nullptr);
    run.construct = ms(timer);
    QWidget *viewport = form.findChild<MyQGraphicsView *>()->viewport();
    FirstPaint paint;
    viewport->installEventFilter(&paint);
    form.show();
    while (!paint.seen)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    run.firstFrame = ms(timer);

    form.MousePressed(TestSupport::mouseEvent(QEvent::MouseButtonPress, selection.topLeft()).get());
    // Each move repaints what changed before the next one arrives, as in a real drag.
    const int steps = 40;
    timer.restart();
    for (int i = 0; i < steps; ++i) {
        const QPoint corner = selection.bottomRight() - QPoint(steps - i, (steps - i) / 2);
        form.MouseMoved(TestSupport::mouseEvent(QEvent::MouseMove, corner, Qt::NoButton).get());
        QCoreApplication::processEvents();
    }
    run.dragStep = ms(timer) / steps;
    form.MouseMoved(
        TestSupport::mouseEvent(QEvent::MouseMove, selection.bottomRight(), Qt::NoButton).get());
    form.MouseReleased(TestSupport::mouseEvent(QEvent::MouseButtonRelease, selection.bottomRight(),
                                               Qt::LeftButton, Qt::NoButton)
                           .get());
    QCoreApplication::processEvents();
    timer.restart();
    form.Send();
    run.send = ms(timer);
    if (form.resultPixmap.size() != selection.size())
        std::fprintf(stderr, "unexpected image size\n");
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSupport::ScopedSettings settings;
    Settings::instance()->setShowMenuByDefault(false);
    TestSupport::clearActiveWindow();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const int rounds = 5;
    double grab = 1e9;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        const QPixmap pixmap = QPixmap::fromImage(ScreenGrabber::grab(desktop));
        grab = qMin(grab, ms(timer));
    }
    std::printf("desktop %dx%d: grab alone %.1f ms\n", desktop.width(), desktop.height(), grab);
    for (const QRect &selection : {QRect(QPoint(0, 0), desktop.size()), QRect(100, 50, 800, 600)}) {
        Run best{1e9, 1e9, 1e9, 1e9};
        for (int i = 0; i < rounds; ++i) {
            const Run run = runOnce(selection);
            best.construct = qMin(best.construct, run.construct);
            best.firstFrame = qMin(best.firstFrame, run.firstFrame);
            best.send = qMin(best.send, run.send);
            best.dragStep = qMin(best.dragStep, run.dragStep);
        }
        std::printf("desktop %dx%d, selection %dx%d: construction %.1f ms, first frame %.1f ms, "
                    "drag step %.2f ms, Send() %.1f ms (best of %d)\n",
                    desktop.width(), desktop.height(), selection.width(), selection.height(),
                    best.construct, best.firstFrame, best.dragStep, best.send, rounds);
    }
    return 0;
}
