#include "capture/desktopgrab.h"

#include <QGuiApplication>
#include <QScreen>

namespace DesktopGrab {

// Window 0 is the root window, which spans every monitor; coordinates are the desktop's own.
QPixmap grab(const QRect &desktopArea)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0, desktopArea.x(), desktopArea.y(), desktopArea.width(),
                              desktopArea.height());
}

} // namespace DesktopGrab
