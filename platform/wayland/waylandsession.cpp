#include "platform/wayland/waylandsession.h"

#include <QGuiApplication>

namespace WaylandSession {

// Qt names its plugins "wayland", "wayland-egl", "wayland-brcm", ...
bool active() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace WaylandSession
