#include "platform/desktopshell.h"

#include "platform/wayland/waylandsession.h"

namespace DesktopShell {

bool overlayAsksFullScreen() { return WaylandSession::active(); }

bool trayActivatesOnce() { return WaylandSession::active(); }

} // namespace DesktopShell
