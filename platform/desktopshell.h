#pragma once

#include <QPoint>

class QWidget;

// How the desktop treats this program's windows and tray icon where kinds of session differ.
namespace DesktopShell {

// True when the overlay must ask to be full screen rather than place itself over the desktop: a
// Wayland client cannot position its windows.
bool overlayAsksFullScreen();

// True when the overlay needs a window of its own on every output: a full-screen window covers
// one output only. Where false, the overlay's one window spans the whole virtual desktop.
bool overlayPerOutput();

// True when one activation of the tray icon is all the desktop's tray gives (StatusNotifierItem
// hosts send no double click), so that it must start a capture.
bool trayActivatesOnce();

// True when the compositor takes the clipboard only from the client that has the keyboard focus
// (KWin, Mutter): what is to go there after the overlay has gone must be claimed before.
bool clipboardNeedsFocus();

// True when a window of this program takes the keyboard from the user's window as it shows,
// whatever it asks (KWin and Mutter give every new window the focus): what a popup says goes
// through the desktop's own notifications there.
bool popupTakesFocus();

// Keeps a popup that must not take the keyboard at position, in desktop coordinates. On X11 its
// geometry already says so. A Wayland client cannot place its windows: the popup keeps its size,
// which makes tiling compositors float it, and sway is asked to put it there without focusing it.
void placePopup(QWidget *popup, const QPoint &position);

// Tells the compositor again that a full-screen window hides all that lies below it. Qt's Wayland
// plugin (6.4) sends a window's opaque region for its first surface only, not for the new surface
// of each later show; sway then blends the overlay over the desktop like a translucent window,
// which its software renderer does at a fraction of the speed of a plain copy. Call it once the
// window has its full size. Nothing to do on X11.
void markOpaque(QWidget *window);

// Clears what of the desktop's own would take the overlay in as a small window (GNOME's
// Activities overview): call it once the screen is grabbed, before the overlay shows.
void clearForOverlay();

// True when QCursor::pos() tells where the pointer is before the overlay is on screen. A Wayland
// client learns where the pointer is only when it enters one of its windows.
bool pointerKnownBeforeOverlay();

} // namespace DesktopShell
