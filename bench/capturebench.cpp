// Times the capture overlay on the current display: construction (grab and dimming included) to
// the first painted frame, and Send() for a selection of the whole desktop and of a window-sized
// rectangle; a drag step of each drawing tool; the selection following the pointer from window
// to window, and what reading the window list costs beside the grab. scripts/bench capture runs it
// on Xvfb screens of several sizes.

#include "capture/overlay/captureform.h"
#include "capture/overlay/myqgraphicsview.h"
#include "capture/tools/selecttool.h"
#include "capture/tools/toolmode.h"
#include "core/settings.h"
#include "platform/desktopwindows.h"
#include "platform/screengrabber.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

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

void showAndWaitForFirstPaint(CaptureForm &form)
{
    QWidget *viewport = form.findChild<MyQGraphicsView *>()->viewport();
    FirstPaint paint;
    viewport->installEventFilter(&paint);
    form.show();
    while (!paint.seen)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    viewport->removeEventFilter(&paint);
}

constexpr int kDragSteps = 40;

// The mean time of a move from the press at from: each move repaints what changed before the
// next one arrives, as in a real drag. The moves either sweep from from to to, or stay near to,
// where a shape is at its largest.
double dragStep(CaptureForm &form, QPoint from, QPoint to, bool sweep)
{
    form.MousePressed(TestSupport::mouseEvent(QEvent::MouseButtonPress, from).get());
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kDragSteps; ++i) {
        const QPoint point = sweep ? from + (to - from) * (i + 1) / kDragSteps
                                   : to - QPoint(kDragSteps - i, (kDragSteps - i) / 2);
        form.MouseMoved(TestSupport::mouseEvent(QEvent::MouseMove, point, Qt::NoButton).get());
        QCoreApplication::processEvents();
    }
    return ms(timer) / kDragSteps;
}

Run runOnce(const QRect &selection)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    CaptureForm form(nullptr);
    run.construct = ms(timer);
    showAndWaitForFirstPaint(form);
    run.firstFrame = ms(timer);

    run.dragStep = dragStep(form, selection.topLeft(), selection.bottomRight(), false);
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

struct ToolDrag {
    ToolMode mode;
    const char *name;
    // Free strokes are swept across the screen; the others are stretched at their largest.
    bool sweep;
};

const ToolDrag kToolDrags[] = {
    {ToolMode::Line, "line", false},
    {ToolMode::Arrow, "arrow", false},
    {ToolMode::Rectangle, "rectangle", false},
    {ToolMode::Ellipse, "ellipse", false},
    {ToolMode::Pen, "pen", true},
    {ToolMode::Highlighter, "highlighter", true},
    {ToolMode::Pixelate, "pixelate", false},
};

// Each drawing tool dragged over the whole desktop, on the overlay of one capture.
void benchToolDrags(const QRect &desktop, int rounds)
{
    std::printf("desktop %dx%d, drag step by tool (best of %d):", desktop.width(), desktop.height(),
                rounds);
    const QPoint from(10, 10);
    const QPoint to = QPoint(desktop.width(), desktop.height()) - QPoint(10, 10);
    for (const ToolDrag &tool : kToolDrags) {
        double best = 1e9;
        for (int i = 0; i < rounds; ++i) {
            CaptureForm form(nullptr);
            showAndWaitForFirstPaint(form);
            form.setTool(int(tool.mode));
            best = qMin(best, dragStep(form, from, to, tool.sweep));
            form.MouseReleased(TestSupport::mouseEvent(QEvent::MouseButtonRelease, to,
                                                       Qt::LeftButton, Qt::NoButton)
                                   .get());
        }
        std::printf(" %s %.2f ms%s", tool.name, best, &tool == std::end(kToolDrags) - 1 ? "" : ",");
    }
    std::printf("\n");
}

// Windows of another client, as many as a busy desktop has, mapped while the object lives.
class OtherWindows {
public:
    explicit OtherWindows(const QRect &desktop, int count)
        : m_conn(xcb_connect(nullptr, nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        for (int i = 0; i < count; ++i) {
            const xcb_window_t id = xcb_generate_id(m_conn);
            const QRect at(desktop.width() * (i % 6) / 7, desktop.height() * (i / 6 % 5) / 6,
                           desktop.width() / 3, desktop.height() / 3);
            xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, id, root, int16_t(at.x()),
                              int16_t(at.y()), uint16_t(at.width()), uint16_t(at.height()), 1,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(m_conn, id);
        }
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }
    ~OtherWindows() { xcb_disconnect(m_conn); }

private:
    xcb_connection_t *m_conn;
};

// The window list read alone, and how long taking it still waits once the grab is taken, which is
// what it adds to the way from hotkey to overlay.
void windowListTimes(const QRect &desktop, int rounds)
{
    double alone = 1e9;
    double waited = 1e9;
    int count = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        DesktopWindows::askAhead();
        count = int(DesktopWindows::take().size());
        alone = qMin(alone, ms(timer));

        DesktopWindows::askAhead();
        ScreenGrabber::Pending grab(desktop);
        const QImage image = grab.take();
        timer.restart();
        DesktopWindows::take();
        waited = qMin(waited, ms(timer));
    }
    std::printf("desktop %dx%d: window list of %d windows read alone %.2f ms, waited for after "
                "the grab %.3f ms (best of %d)\n",
                desktop.width(), desktop.height(), count, alone, waited, rounds);
}

// Per pointer move from one window to another: the selection follows and the overlay repaints
// what changed, before the next move arrives.
double hoverStep(const QRect &desktop)
{
    CaptureForm form(nullptr);
    showAndWaitForFirstPaint(form);
    const QSize size = desktop.size();
    const QRect left(0, 0, size.width() * 3 / 5, size.height() * 4 / 5);
    const QRect right(size.width() * 2 / 5, size.height() / 5, size.width() * 3 / 5,
                      size.height() * 4 / 5);
    const QList<QRectF> screens{QRectF(QPoint(0, 0), size)};
    form.findChild<SelectTool *>()->snapTo(SnapTargets({QRectF(left), QRectF(right)}, screens),
                                           QPoint(-1, -1));
    const auto move = [&](const QPoint &point) {
        form.MouseMoved(TestSupport::mouseEvent(QEvent::MouseMove, point, Qt::NoButton).get());
        QCoreApplication::processEvents();
    };
    move(QPoint(1, 1));
    const int steps = 40;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < steps; ++i)
        move(i % 2 ? QPoint(10 + i, 10 + i)
                   : QPoint(size.width() - 10 - i, size.height() - 10 - i));
    const double step = ms(timer) / steps;
    form.Cancel();
    return step;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TestSupport::ScopedSettings settings;
    Settings::instance()->setShowMenuByDefault(false);
    TestSupport::clearActiveWindow();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Sizes below are the overlay's, in logical pixels.
    if (const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio(); ratio != 1)
        std::printf("screen scaled by %g: %dx%d device pixels\n", ratio,
                    qRound(desktop.width() * ratio), qRound(desktop.height() * ratio));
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
    benchToolDrags(desktop, 3);
    double hover = 1e9;
    for (int i = 0; i < rounds; ++i)
        hover = qMin(hover, hoverStep(desktop));
    std::printf("desktop %dx%d: hover step (selection moved to another window and repainted) "
                "%.2f ms (best of %d)\n",
                desktop.width(), desktop.height(), hover, rounds);
    OtherWindows windows(desktop, 30);
    windowListTimes(desktop, rounds);
    return 0;
}
