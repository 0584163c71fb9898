#include "platform/wayland/compositorgeometry.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace CompositorGeometry {

QRect desktop()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

QRect within(double x, double y, double width, double height, const QRect &desktop)
{
    // Doubles hold every sum of two such numbers without overflow (an infinity at worst), and the
    // clamp takes infinities to the desktop's edges.
    const double right = x + width;
    const double bottom = y + height;
    if (desktop.isEmpty() || std::isnan(x) || std::isnan(y) || std::isnan(right) ||
        std::isnan(bottom))
        return {};
    const double left = desktop.left();
    const double top = desktop.top();
    const double end = left + desktop.width();
    const double foot = top + desktop.height();
    const int x1 = int(std::floor(std::clamp(x, left, end)));
    const int y1 = int(std::floor(std::clamp(y, top, foot)));
    const int x2 = int(std::ceil(std::clamp(right, left, end)));
    const int y2 = int(std::ceil(std::clamp(bottom, top, foot)));
    if (x2 <= x1 || y2 <= y1)
        return {};
    return QRect(x1, y1, x2 - x1, y2 - y1);
}

} // namespace CompositorGeometry
