/*
 * Both waits poll against a time limit: waitFor() sleeps half a millisecond between tests, and
 * waitForFile() blocks in poll() on an inotify descriptor.
 */
#include "bench/benchwait.h"

#include <QString>
#include <QThread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace BenchWait {

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double milliseconds(Clock::time_point moment)
{
    return std::chrono::duration<double, std::milli>(moment.time_since_epoch()).count();
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    const auto start = Clock::now();
    while (!condition()) {
        // Checked only after the condition failed, so a condition that already holds succeeds even
        // with a timeout of 0.
        if (millisecondsSince(start) > timeoutMs)
            return false;
        QThread::usleep(500);
    }
    return true;
}

double waitForFile(int inotify, Clock::time_point start, int timeoutMs)
{
    alignas(inotify_event) char buffer[4096];
    while (millisecondsSince(start) < timeoutMs) {
        pollfd fd{inotify, POLLIN, 0};
        // Slices of 100 ms let the loop look at the timeout again when no event comes.
        if (poll(&fd, 1, 100) <= 0)
            continue;
        const ssize_t length = read(inotify, buffer, sizeof buffer);
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
            if (name.endsWith(QLatin1String(".png")) || name.endsWith(QLatin1String(".jpg")))
                return millisecondsSince(start);
            // Events vary in size: a header, then len bytes of padded name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return kNotDone;
}

} // namespace BenchWait
