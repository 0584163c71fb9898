#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

// Generated desktop pictures, and putting one on the root window of the display.
namespace DesktopContent {

// A flat picture like a desktop with windows, buttons and text: fewer than 256 colours.
QImage flat(const QSize &size);
// A picture like a photograph: smooth light with grain, millions of colours.
QImage photo(const QSize &size);

// Where the probes read; the generated pictures keep these spots bright and plain.
QList<QPoint> probePoints(const QSize &size);
// True when seen, a colour read on screen, is original as the overlay darkens it (within the few
// steps that a compositor's blending may differ by).
bool showsDarkened(QRgb seen, QRgb original);
// The window that is made active on the desktop, so the overlay's initial selection is known.
QRect activeWindowRect(const QSize &size);

// Makes image the root window's background and opens an active window showing the same pixels.
// Both outlive this process (the server keeps them), so the display shows them until it ends.
bool install(const QImage &image);

int colourCount(const QImage &image);

} // namespace DesktopContent
