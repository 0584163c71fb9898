#pragma once

#include <QRgb>

// The overlay's darkening: black at alpha kShade over opaque pixels, computed exactly as Qt's
// raster engine blends a fill of that colour (its BYTE_MUL rounding), so that pixels darkened here
// and pixels darkened by QPainter are the same.
namespace Darkening {

constexpr int kShade = 100;

// One pixel: black at kShade over colour.
QRgb darkened(QRgb colour);

// target[i] = darkened(source[i]) for count pixels; the ranges may not overlap.
void darkenRow(const QRgb *source, QRgb *target, int count);

} // namespace Darkening
