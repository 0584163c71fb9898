#pragma once

#include <QWidget>

#include <functional>

// Global hotkeys with the Windows contract: a window registers (id, modifiers, virtual key); a
// press of the combination anywhere on the desktop posts WM_HOTKEY with wParam = id to that
// window's winEvent(). Registrations belong to (window, id) and end on unregister or when the
// window dies.

constexpr unsigned int WM_HOTKEY = 0x0312;

constexpr unsigned int MOD_ALT = 0x1;
constexpr unsigned int MOD_CONTROL = 0x2;
constexpr unsigned int MOD_SHIFT = 0x4;
constexpr unsigned int MOD_WIN = 0x8;

struct MSG {
    WId hwnd = 0;
    unsigned int message = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
};

// Implemented by every widget that registers hotkeys; the service calls it on the GUI thread.
class NativeMessageReceiver {
public:
    virtual ~NativeMessageReceiver() = default;
    // Returns true when the message was consumed.
    virtual bool winEvent(MSG *message, long *result) = 0;
};

// Both return false when the service refused (combination held by another client, unknown key,
// no display); callers may ignore the result.
bool RegisterHotKey(WId window, int id, unsigned int modifiers, unsigned int virtualKey);
bool UnregisterHotKey(WId window, int id);

// What the user still has to do before a key starts a capture, as far as the session tells.
enum class HotkeyHint {
    None,            // a key is bound
    SystemSettings,  // KDE Plasma: the key is chosen in System Settings, and none is chosen yet
    DesktopSettings, // the desktop took the hotkey but leaves its key to its own settings
    BindCommand,     // no global hotkey at all (a Wayland desktop without the portal, or one that
                     // refused the binding): a key bound to the capture command does the work
};

// handler is called from the event loop with each new hint (and at once with the last one, if
// there was any before); a combination that is merely taken by another program gives none.
void SetHotKeyHintHandler(std::function<void(HotkeyHint)> handler);
