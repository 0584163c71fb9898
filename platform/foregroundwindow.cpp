#include "platform/foregroundwindow.h"

#include "platform/platformfamily.h"

namespace ForegroundWindow {

std::optional<QRect> rect() { return PlatformFamily::current().foregroundWindowRect(); }

} // namespace ForegroundWindow
