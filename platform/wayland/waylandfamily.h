#pragma once

#include "platform/platformfamily.h"

// The backends of a Wayland session (Qt's wayland plugin). The compositor's screen copying grabs
// the desktop where it is offered (sway and the other wlroots desktops), the Screenshot portal
// elsewhere (GNOME, KDE); sway's IPC and KWin's scripting interface list the windows and name
// the active one; the GlobalShortcuts portal holds the hotkey where the desktop publishes one. A
// client cannot place its windows here, so the overlay asks to be full screen on every output and
// sway is asked to place the popup.
class WaylandFamily : public PlatformFamily {
public:
    static PlatformFamily &instance();

    HotkeyBackend &hotkeys() override;
    std::optional<QRectF> foregroundWindowRect() override;
    void askWindowsAhead() override;
    QList<QRectF> takeWindows() override;
    QRect primaryWorkArea() override;
    quint32 nativeKeyForVirtualKey(int virtualKey) override;
    int virtualKeyForNativeKey(quint32 nativeKey) override;
    int virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey) override;
    std::unique_ptr<PendingGrab> requestGrab(const QRect &rect,
                                             ScreenGrabber::Method method) override;
    ScreenGrabber::Method lastGrabMethod() override;
    void releaseGrabMemory() override;
    bool overlayAsksFullScreen() override { return true; }
    // Full screen means one output: each output gets a window of the overlay.
    bool overlayPerOutput() override { return true; }
    // StatusNotifierItem hosts send no double click.
    bool trayActivatesOnce() override { return true; }
    // A selection set without the keyboard focus is dropped without a word.
    bool clipboardNeedsFocus() override { return true; }
    bool popupTakesFocus() override;
    void placePopup(QWidget *popup, const QPoint &position) override;
    void markOpaque(QWidget *window) override;
    // GNOME's overview would show the overlay as a small window: it is closed.
    void clearForOverlay() override;
    bool pointerKnownBeforeOverlay() override { return false; }
};
