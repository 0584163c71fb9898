/*
 * Forwards the calls of PlatformFamily to the X11 services and keeps no state of its own. Hotkeys
 * come back as a reference to a shared service, while a grab and the window parts are new objects
 * that the caller owns.
 */
#include "platform/x11/x11family.h"

#include "platform/atspi/atspiwindowparts.h"
#include "platform/pendinggrab.h"
#include "platform/x11/x11foregroundwindow.h"
#include "platform/x11/x11hotkeyservice.h"
#include "platform/x11/x11screengrabber.h"
#include "platform/x11/x11virtualkeys.h"
#include "platform/x11/x11windowlist.h"
#include "platform/x11/x11workarea.h"

PlatformFamily &X11Family::instance()
{
    // Built at the first call and the same object for every caller.
    static X11Family family;
    return family;
}

HotkeyBackend &X11Family::hotkeys() { return X11HotkeyService::instance(); }

std::optional<QRectF> X11Family::foregroundWindowRect() { return X11ForegroundWindow::rect(); }

QRect X11Family::primaryWorkArea() { return X11WorkArea::primaryWorkArea(); }

quint32 X11Family::nativeKeyForVirtualKey(int virtualKey)
{
    return X11VirtualKeys::nativeKeyForVirtualKey(virtualKey);
}

int X11Family::virtualKeyForNativeKey(quint32 nativeKey)
{
    return X11VirtualKeys::virtualKeyForNativeKey(nativeKey);
}

int X11Family::virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    return X11VirtualKeys::virtualKeyForKeyEvent(nativeScanCode, nativeVirtualKey);
}

// Here the method counts, unlike on Wayland: it is passed on, and lastGrabMethod() asks the same
// grabber for the last one.
std::unique_ptr<PendingGrab> X11Family::requestGrab(const QRect &rect, ScreenGrabber::Method method)
{
    return X11ScreenGrabber::request(rect, method);
}

ScreenGrabber::Method X11Family::lastGrabMethod() { return X11ScreenGrabber::lastMethod(); }

void X11Family::releaseGrabMemory() { X11ScreenGrabber::releaseMemory(); }

// Goes to the same X11WindowList that takeWindows() reads, so call it first, while there is other
// work to do.
void X11Family::askWindowsAhead() { X11WindowList::askAhead(); }

QList<QRectF> X11Family::takeWindows() { return X11WindowList::take(); }

// X11 applications give their elements' places in screen coordinates, as the desktop's.
std::unique_ptr<WindowParts> X11Family::windowParts()
{
    return std::make_unique<AtSpiWindowParts>();
}
