/*
 * Forwards both calls to the session's family; no window list is kept here.
 */
#include "platform/desktopwindows.h"

#include "platform/platformfamily.h"

namespace DesktopWindows {

void askAhead() { PlatformFamily::current().askWindowsAhead(); }

QList<QRectF> take() { return PlatformFamily::current().takeWindows(); }

} // namespace DesktopWindows
