#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>

// Device pixels (the X server's, the accessibility bus's) and the toolkit's logical coordinates.
// Qt 6 leaves each screen's top-left corner where the device has it and divides the rest by the
// screen's factor, so a point maps through the screen it lies on, and logical space can have gaps
// between screens that device space has not. Fractional factors give fractional logical
// coordinates: kept as such, a device rectangle comes back exactly.
namespace ScreenScale {

struct Screen {
    QRect device; // the screen in device pixels
    qreal ratio;  // device pixels per logical pixel
};

// The screens as Qt sees them now, primary first.
QList<Screen> screens();

// Each edge maps through the screen that its outermost pixel lies on (off every screen, the
// nearest one).
QRectF toLogical(const QRect &device, const QList<Screen> &screens);
QRectF toLogical(const QRect &device);

// Back to device pixels, each edge rounded to the nearest pixel boundary.
QRect toDevice(const QRectF &logical, const QList<Screen> &screens);
QPoint toDevice(const QPointF &logical, const QList<Screen> &screens);

// The pixels that rect (logical) covers in an image of the given device pixel ratio whose origin
// is the logical origin: each edge on the nearest pixel boundary.
QRect pixelsOf(const QRectF &rect, qreal ratio);

} // namespace ScreenScale
