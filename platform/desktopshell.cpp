#include "platform/desktopshell.h"

#include "platform/wayland/swaywindows.h"
#include "platform/wayland/waylandsession.h"

#include <QWidget>

namespace DesktopShell {

bool overlayAsksFullScreen() { return WaylandSession::active(); }

bool trayActivatesOnce() { return WaylandSession::active(); }

void placePopup(QWidget *popup, const QPoint &position)
{
    if (!WaylandSession::active())
        return;
    popup->setFixedSize(popup->size());
    SwayWindows::placeUnfocused(popup->windowTitle(), position);
}

} // namespace DesktopShell
