#pragma once

#include <QString>

// Timings of single steps on the current display, printed as "name milliseconds" lines: the grab
// methods, darkening, and the bare encode of the desktop to a file in directory.
namespace StepTimings {

void printGrabAndDarken(int runs);
// The session's own grab, each after a pause: the first in the process (which connects to the
// display) and the median of the others; then darkening.
void printGrab(int runs);
void printEncode(const QString &directory, int quality, int runs);

} // namespace StepTimings
