/*
 * Converts between device pixels and logical coordinates by choosing a screen for a point and
 * scaling the point's offset from that screen's top-left corner. Rectangles are converted by two
 * opposite corners, each through its own screen, so one may span screens with different factors.
 * screens() takes a snapshot of the layout, and passing one list to several conversions keeps them
 * consistent.
 */
#include "platform/screenscale.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>
#include <limits>

namespace ScreenScale {

namespace {

qreal distance(const QPointF &point, const QRectF &rect)
{
    // Each axis gives 0 while the point is between the edges: with a right edge at 100, x = 103
    // gives 3.
    const qreal dx = qMax(qMax(rect.left() - point.x(), point.x() - rect.right()), 0.0);
    const qreal dy = qMax(qMax(rect.top() - point.y(), point.y() - rect.bottom()), 0.0);
    return std::hypot(dx, dy);
}

// The screen whose area holds the point, else the nearest; null without screens. Areas count
// their left and top edges and not their right and bottom ones, as pixels do.
template <typename Area>
const Screen *screenAt(const QPointF &point, const QList<Screen> &screens, Area area)
{
    const Screen *nearest = nullptr;
    qreal best = std::numeric_limits<qreal>::max();
    for (const Screen &screen : screens) {
        const QRectF rect = area(screen);
        if (point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
            point.y() < rect.bottom())
            return &screen;
        const qreal away = distance(point, rect);
        // The strict comparison leaves a tie with the screen that comes first in the list.
        if (away < best) {
            best = away;
            nearest = &screen;
        }
    }
    return nearest;
}

// The screen's rectangle in logical coordinates.
QRectF logicalGeometry(const Screen &screen)
{
    // Only the size is divided: a 3840x2160 screen at (1920, 0) with ratio 2 becomes 1920x1080,
    // still at (1920, 0).
    return QRectF(QPointF(screen.device.topLeft()), QSizeF(screen.device.size()) / screen.ratio);
}

const Screen *deviceScreenAt(const QPointF &point, const QList<Screen> &screens)
{
    return screenAt(point, screens, [](const Screen &screen) { return QRectF(screen.device); });
}

const Screen *logicalScreenAt(const QPointF &point, const QList<Screen> &screens)
{
    return screenAt(point, screens, logicalGeometry);
}

QPointF logicalPoint(const QPointF &device, const Screen *screen)
{
    if (!screen)
        return device;
    const QPointF origin = screen->device.topLeft();
    // With the origin at 1920 and ratio 2, device x 2120 is 200 pixels in and maps to 1920 + 100 =
    // 2020.
    return origin + (device - origin) / screen->ratio;
}

QPointF devicePoint(const QPointF &logical, const Screen *screen)
{
    if (!screen)
        return logical;
    const QPointF origin = screen->device.topLeft();
    return origin + (logical - origin) * screen->ratio;
}

int nearest(qreal value) { return int(std::lround(value)); }

} // namespace

QList<Screen> screens()
{
    QList<Screen> all;
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const qreal ratio = screen->devicePixelRatio();
        // Rounding recovers whole device pixels from a fractional factor: 1536 * 1.25 = 1920.
        const QSize size(nearest(logical.width() * ratio), nearest(logical.height() * ratio));
        all.append(Screen{QRect(logical.topLeft(), size), ratio});
    }
    return all;
}

QRectF toLogical(const QRect &device, const QList<Screen> &screens)
{
    if (device.isEmpty())
        return QRectF(device);
    const QPointF first(device.left(), device.top());
    // QRect's right() and bottom() name the last pixel inside, which picks the screen, while the
    // edge to convert lies one further. For a rectangle ending on a seam at 1920, pixel 1919
    // chooses the left screen, although 1920 already belongs to the right one.
    const QPointF last(device.right(), device.bottom());
    const QPointF end(device.right() + 1, device.bottom() + 1);
    return QRectF(logicalPoint(first, deviceScreenAt(first, screens)),
                  logicalPoint(end, deviceScreenAt(last, screens)));
}

QRectF toLogical(const QRect &device) { return toLogical(device, screens()); }

QRect toDevice(const QRectF &logical, const QList<Screen> &screens)
{
    if (logical.isEmpty())
        return logical.toRect();
    // The last logical pixel's screen: an edge on a seam belongs to the screen before it.
    const QPointF lastInside = logical.bottomRight() - QPointF(1e-6, 1e-6);
    const QPointF first =
        devicePoint(logical.topLeft(), logicalScreenAt(logical.topLeft(), screens));
    const QPointF end = devicePoint(logical.bottomRight(), logicalScreenAt(lastInside, screens));
    // The end edge is exclusive, so 1 is taken off for QRect's inclusive corner: edges 10 and 20
    // give pixels 10 to 19.
    return QRect(QPoint(nearest(first.x()), nearest(first.y())),
                 QPoint(nearest(end.x()) - 1, nearest(end.y()) - 1));
}

QPoint toDevice(const QPointF &logical, const QList<Screen> &screens)
{
    const QPointF device = devicePoint(logical, logicalScreenAt(logical, screens));
    // A point belongs to the pixel that contains it, hence floor and not rounding: 10.9 is in
    // pixel 10, and -0.5 in pixel -1, where a plain cast would give 0.
    return QPoint(int(std::floor(device.x())), int(std::floor(device.y())));
}

QRect pixelsOf(const QRectF &rect, qreal ratio)
{
    // Rectangles that share an edge neither overlap nor leave a gap, as the edge rounds the same
    // way for both: at ratio 1.5, spans 0 to 3 and 3 to 5 cover pixels 0 to 4 and 5 to 7.
    return QRect(QPoint(nearest(rect.left() * ratio), nearest(rect.top() * ratio)),
                 QPoint(nearest(rect.right() * ratio) - 1, nearest(rect.bottom() * ratio) - 1));
}

} // namespace ScreenScale
