#pragma once

#include "platform/screengrabber.h"

#include <QList>
#include <QRect>
#include <QRectF>
#include <QtGui/qwindowdefs.h>

#include <memory>
#include <optional>

class HotkeyBackend;
class PendingGrab;
class QPoint;
class QWidget;
class WindowParts;

// The services that depend on the kind of desktop session: one family of backends per kind (x11/,
// wayland/), each in a folder of its own. The free functions of the interface headers forward to
// the family of this session; what every Linux session shares (lock file, quit signals, private
// folders, XDG autostart) lives in posix/ and belongs to no family.
class PlatformFamily {
public:
    // The family for Qt's platform plugin (QGuiApplication::platformName()).
    static PlatformFamily &current();

    virtual ~PlatformFamily() = default;

    // hotkeyservice.h
    virtual HotkeyBackend &hotkeys() = 0;

    // foregroundwindow.h
    virtual std::optional<QRectF> foregroundWindowRect() = 0;

    // desktopwindows.h
    virtual void askWindowsAhead() = 0;
    virtual QList<QRectF> takeWindows() = 0;

    // windowparts.h
    virtual std::unique_ptr<WindowParts> windowParts();

    // workarea.h
    virtual QRect primaryWorkArea() = 0;

    // virtualkeys.h
    virtual quint32 nativeKeyForVirtualKey(int virtualKey) = 0;
    virtual int virtualKeyForNativeKey(quint32 nativeKey) = 0;
    virtual int virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey) = 0;

    // screengrabber.h
    virtual std::unique_ptr<PendingGrab> requestGrab(const QRect &rect,
                                                     ScreenGrabber::Method method) = 0;
    virtual ScreenGrabber::Method lastGrabMethod() = 0;
    virtual void releaseGrabMemory() = 0;

    // desktopshell.h
    virtual bool overlayAsksFullScreen() = 0;
    virtual bool overlayPerOutput() = 0;
    virtual bool trayActivatesOnce() = 0;
    virtual bool clipboardNeedsFocus() = 0;
    virtual bool popupTakesFocus() = 0;
    virtual void placePopup(QWidget *popup, const QPoint &position) = 0;
    virtual void markOpaque(QWidget *window) = 0;
    virtual void clearForOverlay() {}
    virtual bool pointerKnownBeforeOverlay() { return true; }
};
