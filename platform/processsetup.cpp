#include "platform/processsetup.h"

#include "platform/wayland/serverdecorations.h"

#include <QByteArray>
#include <QtGlobal>

namespace {

constexpr char kNoQtFrames[] = "QT_WAYLAND_DISABLE_WINDOWDECORATION";

// Qt takes Wayland when it is asked for, or by default when the session has a Wayland display.
bool waylandLikely()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return platform.startsWith("wayland");
    return qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

} // namespace

namespace ProcessSetup {

void beforeApplication()
{
    if (qEnvironmentVariableIsSet(kNoQtFrames) || !waylandLikely())
        return;
    if (ServerDecorations::offered())
        qputenv(kNoQtFrames, "1");
}

} // namespace ProcessSetup
