#pragma once

#include <QList>
#include <QString>

// Drives the running program as a user would, through real X input (XTest), and watches the
// screen and the file system from outside to time what the user sees. Each function returns one
// figure in milliseconds per run (NaN for a run that did not finish).
namespace UserDriver {

// From the hotkey's key event to the darkened overlay complete on screen; Esc closes each one.
// startsMs receives the moment of each key event on the monotonic clock, in milliseconds.
QList<double> hotkeyToOverlay(int runs, QList<double> *startsMs);

// From Return on a full-screen selection to the image file in directory written and closed.
QList<double> sendToFile(const QString &directory, int runs);

// From Return on a full-screen selection to the link placed on the clipboard.
QList<double> returnToLink(int runs);

} // namespace UserDriver
