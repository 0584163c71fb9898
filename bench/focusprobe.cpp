/*
 * Opens a small window, then stamps and prints each change of the application's focus window while
 * the event loop runs.
 */
#include "bench/focusprobe.h"

#include <QGuiApplication>
#include <QLabel>
#include <QWindow>

#include <cstdio>
#include <ctime>

namespace {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

namespace FocusProbe {

int run()
{
    QLabel window(QStringLiteral("Focus probe"));
    window.setWindowTitle(QStringLiteral("Bench focus probe"));
    window.resize(240, 120);
    // Connected before show(), so the first gain of focus is reported too.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, [](QWindow *focused) {
        std::printf("%s %.3f\n", focused ? "in" : "out", monotonicMs());
        // Output into a pipe is buffered, so each line is pushed out at once.
        std::fflush(stdout);
    });
    window.show();
    return QGuiApplication::exec();
}

} // namespace FocusProbe
