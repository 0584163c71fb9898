/*
 * Forwards each question about the desktop's behaviour to the PlatformFamily that serves Qt's
 * platform plugin. Nothing is cached here: current() compares the plugin's name on each call, so a
 * call made before the GUI application exists gets the X11 family's answer.
 */
#include "platform/desktopshell.h"

#include "platform/platformfamily.h"

namespace DesktopShell {

bool overlayAsksFullScreen() { return PlatformFamily::current().overlayAsksFullScreen(); }

bool overlayPerOutput() { return PlatformFamily::current().overlayPerOutput(); }

bool trayActivatesOnce() { return PlatformFamily::current().trayActivatesOnce(); }

bool clipboardNeedsFocus() { return PlatformFamily::current().clipboardNeedsFocus(); }

bool popupTakesFocus() { return PlatformFamily::current().popupTakesFocus(); }

void placePopup(QWidget *popup, const QPoint &position)
{
    PlatformFamily::current().placePopup(popup, position);
}

void markOpaque(QWidget *window) { PlatformFamily::current().markOpaque(window); }

// Does nothing in a family that keeps the base class's empty body.
void clearForOverlay() { PlatformFamily::current().clearForOverlay(); }

bool pointerKnownBeforeOverlay() { return PlatformFamily::current().pointerKnownBeforeOverlay(); }

} // namespace DesktopShell
