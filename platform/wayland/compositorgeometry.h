#pragma once

#include <QRect>

// Window geometry as a compositor tells it, in another process's numbers: each edge is brought
// into the desktop before it becomes an int, so that no value, however absurd (1e300, the smallest
// int with a huge title bar), wraps or overflows on the way.
namespace CompositorGeometry {

// The desktop in logical pixels (all screens); empty without screens.
QRect desktop();

// The part of the rectangle (x, y, width, height) on desktop, widened to whole pixels; empty when
// none of it is there or a number is not a number.
QRect within(double x, double y, double width, double height, const QRect &desktop);

} // namespace CompositorGeometry
