#include "platform/wayland/waylandfamily.h"

#include "platform/portal/portalhotkeyservice.h"
#include "platform/wayland/compositorgeometry.h"
#include "platform/wayland/gnomeoverview.h"
#include "platform/wayland/kwinwindows.h"
#include "platform/wayland/swayfocus.h"
#include "platform/wayland/swayipc.h"
#include "platform/wayland/swaytree.h"
#include "platform/wayland/swaywindows.h"
#include "platform/wayland/waylandgrabber.h"
#include "platform/wayland/waylandshmbuffer.h"
#include "platform/x11/x11virtualkeys.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegion>
#include <QScreen>
#include <QWidget>
#include <QWindow>

PlatformFamily &WaylandFamily::instance()
{
    static WaylandFamily family;
    return family;
}

HotkeyBackend &WaylandFamily::hotkeys() { return PortalHotkeyService::instance(); }

// KWin's answer where it gave one, sway's otherwise.
// Both tell logical rectangles, the toolkit's coordinates on Wayland.
std::optional<QRectF> WaylandFamily::foregroundWindowRect()
{
    std::optional<QRect> window;
    if (const std::optional<KWinWindowList::Windows> kwin =
            KWinWindows::take(KWinWindows::Reader::Active))
        window = kwin->active;
    else
        window = SwayFocus::rect();
    return window ? std::optional<QRectF>(*window) : std::nullopt;
}

// Each grab asks sway for its tree already (WaylandGrabber): the focus and the windows share it.
// KWin is asked here, unless it has said that it is not there.
void WaylandFamily::askWindowsAhead() { KWinWindows::askAhead(); }

// sway and KWin list their windows; elsewhere the list stays empty.
QList<QRectF> WaylandFamily::takeWindows()
{
    QList<QRect> windows;
    if (const std::optional<KWinWindowList::Windows> kwin =
            KWinWindows::take(KWinWindows::Reader::Windows))
        windows = kwin->topFirst;
    else
        windows =
            SwayTree::windowsIn(SwayTree::take(SwayTree::Reader::Windows),
                                QCoreApplication::applicationPid(), CompositorGeometry::desktop());
    return QList<QRectF>(windows.cbegin(), windows.cend());
}

// The compositor tells Qt what its panels leave free.
QRect WaylandFamily::primaryWorkArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Wayland keyboards speak XKB keysyms, the symbols of X11: the same table translates them.
quint32 WaylandFamily::nativeKeyForVirtualKey(int virtualKey)
{
    return X11VirtualKeys::nativeKeyForVirtualKey(virtualKey);
}

int WaylandFamily::virtualKeyForNativeKey(quint32 nativeKey)
{
    return X11VirtualKeys::virtualKeyForNativeKey(nativeKey);
}

int WaylandFamily::virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    return X11VirtualKeys::virtualKeyForKeyEvent(nativeScanCode, nativeVirtualKey);
}

// The compositor or the portal copies the screen; there is no method to choose.
std::unique_ptr<PendingGrab> WaylandFamily::requestGrab(const QRect &rect, ScreenGrabber::Method)
{
    return std::make_unique<WaylandGrabber>(rect);
}

ScreenGrabber::Method WaylandFamily::lastGrabMethod() { return ScreenGrabber::Method::Fastest; }

void WaylandFamily::releaseGrabMemory() { WaylandShmBuffer::dropKept(); }

// sway is told not to focus the popup (placePopup); KWin and Mutter give every new window the
// keyboard, whatever the window asks.
bool WaylandFamily::popupTakesFocus() { return !SwayIpc::available(); }

// The popup keeps its size, which makes tiling compositors float it, and sway is asked to put it
// at position without focusing it.
void WaylandFamily::placePopup(QWidget *popup, const QPoint &position)
{
    popup->setFixedSize(popup->size());
    SwayWindows::placeUnfocused(popup->windowTitle(), position);
}

// A window mask is the one public way to reach the surface's regions: Qt sends a mask that differs
// from the last one as the input region and, for an opaque window, as the opaque region. Taking the
// mask away again leaves input everywhere, and a mask that differs at the next show.
void WaylandFamily::markOpaque(QWidget *window)
{
    QWindow *handle = window->windowHandle();
    if (!handle)
        return;
    handle->setMask(QRect(QPoint(0, 0), handle->size()));
    handle->setMask(QRegion());
}

void WaylandFamily::clearForOverlay() { GnomeOverview::leave(); }
