/*
 * Asks the session's platform family afresh on each call, caching nothing.
 */
#include "platform/foregroundwindow.h"

#include "platform/platformfamily.h"

namespace ForegroundWindow {

std::optional<QRectF> rect() { return PlatformFamily::current().foregroundWindowRect(); }

} // namespace ForegroundWindow
