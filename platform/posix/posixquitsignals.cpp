/*
 * Carries SIGTERM, SIGINT and SIGHUP out of the signal handler through a pipe: the handler writes
 * one byte, and a socket notifier on the read end wakes the event loop and calls onQuit. The
 * application object must exist before install() runs, because the notifier becomes its child.
 */
#include "platform/quitsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_requests = 0;

// Only async-signal-safe calls here: the GUI thread picks the request up from the pipe.
void onSignal(int)
{
    if (g_requests++ > 0)
        ::_exit(1);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
}

} // namespace

namespace QuitSignals {

void install(std::function<void()> onQuit)
{
    // Once the pipe exists, a further call returns here and the first callback stays in force.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *notifier =
        new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, onQuit] {
        char byte = 0;
        // The read end is non-blocking, so this loop ends when the pipe is empty instead of
        // hanging the thread.
        while (::read(g_pipe[0], &byte, 1) > 0) {
        }
        notifier->setEnabled(false);
        onQuit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace QuitSignals
