#pragma once

// How the desktop treats this program's windows and tray icon where kinds of session differ.
namespace DesktopShell {

// True when the overlay must ask to be full screen rather than place itself over the desktop: a
// Wayland client cannot position its windows.
bool overlayAsksFullScreen();

// True when one activation of the tray icon is all the desktop's tray gives (StatusNotifierItem
// hosts send no double click), so that it must start a capture.
bool trayActivatesOnce();

} // namespace DesktopShell
