#pragma once

#include <QList>
#include <QString>

// Drives the running program in a Wayland session as a user would, through the compositor's
// virtual keyboard and pointer, and watches the screen from outside through its screen copying,
// to time what the user sees. Each function returns one figure in milliseconds per run (NaN for a
// run that did not finish); startsMs receives each run's first moment on the monotonic clock.
namespace WaylandDriver {

// From the capture request, written to the program's socket as `glimra --capture` writes it, to
// the darkened overlay complete on screen; Esc closes each one.
QList<double> requestToOverlay(int runs, QList<double> *startsMs);

// The same from Ctrl+Shift+Print pressed on the seat's keyboard: the desktop's key binding runs
// `glimra --capture`, whose start is part of the time.
QList<double> keyToOverlay(int runs, QList<double> *startsMs);

// From Return on a full-screen selection to the image file in directory written and closed.
QList<double> sendToFile(const QString &directory, int runs);

} // namespace WaylandDriver
