#pragma once

#include <QImage>

// The desktop picture in a Wayland session, where no client draws the root: the whole picture in
// a window as large as the output, and the part where DesktopContent::activeWindowRect lies in a
// second window above it that has the focus, so that the overlay starts with that selection. The
// compositor is told by their titles where to put them and to draw no frames around them
// (scripts/lib/benchwayland.py gives sway those rules).
namespace WaylandDesktop {

constexpr char kDesktopTitle[] = "Bench desktop";
constexpr char kDocumentTitle[] = "Bench document";

// Shows image, waits until the screen shows exactly it, then prints "ready" (or "mismatch" and
// why to standard error) and shows it until the process is ended.
int run(const QImage &image);

} // namespace WaylandDesktop
