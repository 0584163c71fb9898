#pragma once

#include "platform/hotkeybackend.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <xcb/xcb.h>

// Global hotkeys as passive key grabs on the root window. Each combination is grabbed once per
// keycode that produces the key and once per Caps Lock / Num Lock state, so the locks never disable
// it. Matching key presses are taken out of Qt's event stream and posted to the owning window.
class X11HotkeyService : public QObject, public QAbstractNativeEventFilter, public HotkeyBackend {
    Q_OBJECT

public:
    static X11HotkeyService &instance();

    bool registerHotKey(WId window, int id, unsigned int modifiers,
                        unsigned int virtualKey) override;
    bool unregisterHotKey(WId window, int id) override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    struct Registration {
        WId window = 0;
        int id = 0;
        QPointer<QWidget> widget;
        QList<xcb_keycode_t> keycodes;
        uint16_t modifiers = 0;
    };

    X11HotkeyService();

    QList<xcb_keycode_t> keycodesFor(unsigned int virtualKey) const;
    uint16_t numLockMask() const;
    QList<uint16_t> lockVariants() const;
    bool grab(const QList<xcb_keycode_t> &keycodes, uint16_t modifiers);
    void ungrab(const Registration &registration);
    void release(int index);
    void forgetWindow(WId window);
    void post(const Registration &registration) const;

    QList<Registration> m_registrations;
    QSet<WId> m_watchedWindows; // windows whose destruction releases their hotkeys
    bool m_filterInstalled = false;
};
