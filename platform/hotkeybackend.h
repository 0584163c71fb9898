#pragma once

#include "platform/hotkeyservice.h"

// One way of holding global hotkeys (X11 key grabs, the GlobalShortcuts portal). The free
// functions of hotkeyservice.h use the one chosen for the session.
class HotkeyBackend {
public:
    virtual ~HotkeyBackend() = default;
    virtual bool registerHotKey(WId window, int id, unsigned int modifiers,
                                unsigned int virtualKey) = 0;
    virtual bool unregisterHotKey(WId window, int id) = 0;

    // Like PostMessage: WM_HOTKEY with id reaches the widget's winEvent later from the event loop,
    // never inside the caller.
    static void post(QWidget *widget, WId window, int id);
    // Tells the program what the user still has to do; a hint like the last one is not repeated.
    static void reportHint(HotkeyHint hint);
};
