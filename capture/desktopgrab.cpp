#include "capture/desktopgrab.h"

#include "platform/screengrabber.h"

namespace DesktopGrab {

// The pixmap shares the grabbed image's memory (no copy on the way to the overlay).
QPixmap grab(const QRect &desktopArea)
{
    return QPixmap::fromImage(ScreenGrabber::grab(desktopArea));
}

} // namespace DesktopGrab
