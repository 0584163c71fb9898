#pragma once

#include <QPixmap>
#include <QRect>

// The pixels of the given part of the virtual desktop (all monitors), as they are now.
namespace DesktopGrab {

QPixmap grab(const QRect &desktopArea);

} // namespace DesktopGrab
