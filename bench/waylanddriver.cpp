#include "bench/waylanddriver.h"

#include "app/capturecommand.h"
#include "bench/benchwait.h"
#include "bench/desktopcontent.h"
#include "bench/screenprobe.h"
#include "bench/virtualinput.h"
#include "bench/waylandconnection.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QThread>

#include <linux/input-event-codes.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace WaylandDriver {

namespace {

using BenchWait::Clock;
using BenchWait::kNotDone;

// More than the frames an overlay takes to appear (a first one at a default size, the full one,
// the drawing menu): the ones after these are read with frames drawn for the probe.
constexpr int kWatchedFrames = 8;
constexpr int kOverlayMs = 10000;

// The desktop as the drivers see it: its size, the probes' colours before any overlay, the
// probe and the seat's virtual keyboard and pointer.
class Desktop {
public:
    bool start()
    {
        if (!m_connection.isReady()) {
            std::fprintf(stderr, "glimra-waybench: the compositor lacks %s\n",
                         qPrintable(m_connection.missing()));
            return false;
        }
        m_size = m_connection.outputSize();
        m_probe = std::make_unique<ScreenProbe>(m_connection, DesktopContent::probePoints(m_size));
        m_input = std::make_unique<VirtualInput>(m_connection);
        if (!m_input->isReady())
            return false;
        // The clients take up the new keyboard and pointer; the pointer rests in the focused
        // window, away from the probes.
        m_input->move(QPoint(m_size.width() / 2, m_size.height() / 2));
        m_connection.settle(300);
        ScreenProbe::Reading reading;
        if (!m_probe->read(&reading))
            return false;
        m_original = reading.colours;
        return true;
    }

    QSize size() const { return m_size; }
    ScreenProbe &probe() { return *m_probe; }
    VirtualInput &input() { return *m_input; }

    bool showsOverlay(const QList<QRgb> &colours) const
    {
        for (int i = 0; i < m_original.size(); ++i)
            if (!DesktopContent::showsDarkened(colours.value(i), m_original[i]))
                return false;
        return true;
    }

    bool asBefore()
    {
        ScreenProbe::Reading reading;
        return m_probe->read(&reading) && reading.colours == m_original;
    }

private:
    WaylandConnection m_connection;
    QSize m_size;
    std::unique_ptr<ScreenProbe> m_probe;
    std::unique_ptr<VirtualInput> m_input;
    QList<QRgb> m_original;
};

// What makes the program open its overlay; returns the moment of the user's event on the
// monotonic clock in milliseconds, NaN when it could not be given.
using Trigger = std::function<double(Desktop &)>;

// Milliseconds from the trigger's event to the frame that first shows the whole overlay. The
// probe asks for the frames before the trigger, so that it draws none of its own in between.
double openOverlay(Desktop &desktop, const Trigger &trigger, double *startMs)
{
    ScreenProbe &probe = desktop.probe();
    if (!probe.watch(kWatchedFrames))
        return kNotDone;
    const double started = trigger(desktop);
    if (startMs)
        *startMs = started;
    const QDeadlineTimer deadline(kOverlayMs);
    ScreenProbe::Reading reading;
    double shown = kNotDone;
    while (!std::isnan(started) && std::isnan(shown) && !deadline.hasExpired()) {
        const bool seen = probe.isWatching()
                              ? probe.nextChange(&reading, int(deadline.remainingTime()))
                              : probe.read(&reading);
        if (!seen)
            break;
        if (desktop.showsOverlay(reading.colours))
            shown = reading.presentedMs - started;
    }
    probe.stopWatching();
    return shown;
}

double request(Desktop &)
{
    const double moment = BenchWait::milliseconds(Clock::now());
    return CaptureCommand::sendToRunningCopy() ? moment : kNotDone;
}

// The modifiers go down first, as a hand presses them; the key is the moment.
double boundKey(Desktop &desktop)
{
    VirtualInput &input = desktop.input();
    input.press(KEY_LEFTCTRL);
    input.press(KEY_LEFTSHIFT);
    const double moment = BenchWait::milliseconds(Clock::now());
    input.tap({KEY_SYSRQ});
    input.release(KEY_LEFTSHIFT);
    input.release(KEY_LEFTCTRL);
    return moment;
}

void closeOverlay(Desktop &desktop)
{
    if (!BenchWait::waitFor([&] { return desktop.asBefore(); }, 200)) {
        desktop.input().tap({KEY_ESC});
        BenchWait::waitFor([&] { return desktop.asBefore(); }, 5000);
    }
    QThread::msleep(300); // the cycle arms the hotkey again
}

QList<double> toOverlay(int runs, QList<double> *startsMs, const Trigger &trigger)
{
    Desktop desktop;
    QList<double> times;
    if (!desktop.start())
        return {kNotDone};
    for (int run = 0; run < runs; ++run) {
        double startMs = 0;
        times.append(openOverlay(desktop, trigger, &startMs));
        startsMs->append(startMs);
        desktop.input().tap({KEY_ESC});
        closeOverlay(desktop);
        if (std::isnan(times.last()))
            break; // the program shows no overlay; more tries only wait longer
    }
    return times;
}

} // namespace

QList<double> requestToOverlay(int runs, QList<double> *startsMs)
{
    return toOverlay(runs, startsMs, request);
}

QList<double> keyToOverlay(int runs, QList<double> *startsMs)
{
    return toOverlay(runs, startsMs, boundKey);
}

QList<double> sendToFile(const QString &directory, int runs)
{
    Desktop desktop;
    QList<double> times;
    if (!desktop.start())
        return {kNotDone};
    const QSize size = desktop.size();
    for (int run = 0; run < runs; ++run) {
        if (std::isnan(openOverlay(desktop, request, nullptr))) {
            closeOverlay(desktop);
            times.append(kNotDone);
            break;
        }
        desktop.input().drag(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1));
        QThread::msleep(100);
        const int inotify = inotify_init1(IN_CLOEXEC);
        inotify_add_watch(inotify, QFile::encodeName(directory).constData(),
                          IN_CLOSE_WRITE | IN_MOVED_TO);
        const auto start = Clock::now();
        desktop.input().tap({KEY_ENTER});
        times.append(BenchWait::waitForFile(inotify, start, 30000));
        close(inotify);
        closeOverlay(desktop);
        QThread::msleep(200);
        for (const QFileInfo &file : QDir(directory).entryInfoList(QDir::Files))
            QFile::remove(file.filePath());
    }
    return times;
}

} // namespace WaylandDriver
