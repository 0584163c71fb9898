#pragma once

#include <QRect>

// The work area as the window manager publishes it (_NET_WORKAREA).
namespace X11WorkArea {

QRect primaryWorkArea();

} // namespace X11WorkArea
