#pragma once

#include "platform/platformfamily.h"

// The backends of an X11 session (Qt's xcb plugin). Without an X connection each service says it
// is unavailable; the key table still translates and grabs go through QScreen.
class X11Family : public PlatformFamily {
public:
    static PlatformFamily &instance();

    HotkeyBackend &hotkeys() override;
    std::optional<QRectF> foregroundWindowRect() override;
    void askWindowsAhead() override;
    QList<QRectF> takeWindows() override;
    std::unique_ptr<WindowParts> windowParts() override;
    QRect primaryWorkArea() override;
    quint32 nativeKeyForVirtualKey(int virtualKey) override;
    int virtualKeyForNativeKey(quint32 nativeKey) override;
    int virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey) override;
    std::unique_ptr<PendingGrab> requestGrab(const QRect &rect,
                                             ScreenGrabber::Method method) override;
    ScreenGrabber::Method lastGrabMethod() override;
    void releaseGrabMemory() override;
    bool overlayAsksFullScreen() override { return false; }
    // One window placed over the root window spans every monitor.
    bool overlayPerOutput() override { return false; }
    bool trayActivatesOnce() override { return false; }
    bool clipboardNeedsFocus() override { return false; }
    // The window manager reads the popup's hints.
    bool popupTakesFocus() override { return false; }
    // The popup's own geometry already places it, and X11 windows that ask for no focus get none.
    void placePopup(QWidget *, const QPoint &) override {}
    void markOpaque(QWidget *) override {}
};
