#pragma once

#include <chrono>
#include <functional>
#include <limits>

// Waiting for what the measured program does, shared by the drivers of the X11 and the Wayland
// session. Times are milliseconds on the monotonic clock, which the program's trace marks use too.
namespace BenchWait {

using Clock = std::chrono::steady_clock;

// A run that did not finish.
constexpr double kNotDone = std::numeric_limits<double>::quiet_NaN();

double millisecondsSince(Clock::time_point start);
// The moment on the monotonic clock, in milliseconds.
double milliseconds(Clock::time_point moment);

// Polls until condition holds; false after timeoutMs.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// Milliseconds from start until an image file is closed after writing, or moved into place, in
// the folder that inotify watches; kNotDone after timeoutMs.
double waitForFile(int inotify, Clock::time_point start, int timeoutMs);

} // namespace BenchWait
