#include "platform/x11/x11virtualkeys.h"

#include "platform/virtualkeys.h"
#include "platform/x11/x11connection.h"

#include <X11/keysym.h>
#include <X11/XF86keysym.h>
#include <xcb/xcb_keysyms.h>

namespace {

struct KeyPair {
    int virtualKey;
    quint32 keysym;
};

// Windows virtual-key codes and X keysyms. The first pair of a code is the keysym grabbed for it;
// later pairs only translate back (keypad keys with Num Lock off, Alt+Print giving Sys_Req, ...).
// Digits, letters, the numeric keypad digits and F1..F24 are ranges handled in code below.
constexpr KeyPair kKeyPairs[] = {
    {VK_CANCEL, XK_Break},
    {VK_BACK, XK_BackSpace},
    {VK_TAB, XK_Tab},
    {VK_TAB, XK_ISO_Left_Tab},
    {VK_CLEAR, XK_Clear},
    {VK_CLEAR, XK_KP_Begin},
    {VK_RETURN, XK_Return},
    {VK_RETURN, XK_KP_Enter},
    {VK_SHIFT, XK_Shift_L},
    {VK_SHIFT, XK_Shift_R},
    {VK_CONTROL, XK_Control_L},
    {VK_CONTROL, XK_Control_R},
    {VK_MENU, XK_Alt_L},
    {VK_MENU, XK_Alt_R},
    {VK_MENU, XK_Meta_L},
    {VK_MENU, XK_Meta_R},
    {VK_PAUSE, XK_Pause},
    {VK_CAPITAL, XK_Caps_Lock},
    {VK_ESCAPE, XK_Escape},
    {VK_SPACE, XK_space},
    {VK_SPACE, XK_KP_Space},
    {VK_PRIOR, XK_Prior},
    {VK_PRIOR, XK_KP_Prior},
    {VK_NEXT, XK_Next},
    {VK_NEXT, XK_KP_Next},
    {VK_END, XK_End},
    {VK_END, XK_KP_End},
    {VK_HOME, XK_Home},
    {VK_HOME, XK_KP_Home},
    {VK_LEFT, XK_Left},
    {VK_LEFT, XK_KP_Left},
    {VK_UP, XK_Up},
    {VK_UP, XK_KP_Up},
    {VK_RIGHT, XK_Right},
    {VK_RIGHT, XK_KP_Right},
    {VK_DOWN, XK_Down},
    {VK_DOWN, XK_KP_Down},
    {VK_SNAPSHOT, XK_Print},
    {VK_SNAPSHOT, XK_Sys_Req},
    {VK_INSERT, XK_Insert},
    {VK_INSERT, XK_KP_Insert},
    {VK_DELETE, XK_Delete},
    {VK_DELETE, XK_KP_Delete},
    {VK_LWIN, XK_Super_L},
    {VK_RWIN, XK_Super_R},
    {VK_APPS, XK_Menu},
    {VK_SLEEP, XF86XK_Sleep},
    {VK_MULTIPLY, XK_KP_Multiply},
    {VK_ADD, XK_KP_Add},
    {VK_SEPARATOR, XK_KP_Separator},
    {VK_SUBTRACT, XK_KP_Subtract},
    {VK_DECIMAL, XK_KP_Decimal},
    {VK_DIVIDE, XK_KP_Divide},
    {VK_NUMLOCK, XK_Num_Lock},
    {VK_SCROLL, XK_Scroll_Lock},
    {VK_BROWSER_BACK, XF86XK_Back},
    {VK_BROWSER_FORWARD, XF86XK_Forward},
    {VK_BROWSER_REFRESH, XF86XK_Refresh},
    {VK_BROWSER_STOP, XF86XK_Stop},
    {VK_BROWSER_SEARCH, XF86XK_Search},
    {VK_BROWSER_FAVORITES, XF86XK_Favorites},
    {VK_BROWSER_HOME, XF86XK_HomePage},
    {VK_VOLUME_MUTE, XF86XK_AudioMute},
    {VK_VOLUME_DOWN, XF86XK_AudioLowerVolume},
    {VK_VOLUME_UP, XF86XK_AudioRaiseVolume},
    {VK_MEDIA_NEXT_TRACK, XF86XK_AudioNext},
    {VK_MEDIA_PREV_TRACK, XF86XK_AudioPrev},
    {VK_MEDIA_STOP, XF86XK_AudioStop},
    {VK_MEDIA_PLAY_PAUSE, XF86XK_AudioPlay},
    {VK_MEDIA_PLAY_PAUSE, XF86XK_AudioPause},
    {VK_LAUNCH_MAIL, XF86XK_Mail},
    {VK_LAUNCH_MEDIA_SELECT, XF86XK_AudioMedia},
    {VK_LAUNCH_APP1, XF86XK_MyComputer},
    {VK_LAUNCH_APP2, XF86XK_Calculator},
    // US-layout punctuation (VK_OEM_*).
    {VK_OEM_1, XK_semicolon},
    {VK_OEM_PLUS, XK_equal},
    {VK_OEM_COMMA, XK_comma},
    {VK_OEM_MINUS, XK_minus},
    {VK_OEM_PERIOD, XK_period},
    {VK_OEM_2, XK_slash},
    {VK_OEM_3, XK_grave},
    {VK_OEM_4, XK_bracketleft},
    {VK_OEM_5, XK_backslash},
    {VK_OEM_6, XK_bracketright},
    {VK_OEM_7, XK_apostrophe},
    {VK_OEM_102, XK_less},
};

// The symbol printed on the key itself, before Shift or another level applies.
quint32 unshiftedKeysym(quint32 keycode)
{
    if (keycode == 0 || keycode > 255)
        return 0;
    const X11Connection::KeySymbols symbols = X11Connection::keySymbols();
    if (!symbols)
        return 0;
    return xcb_key_symbols_get_keysym(symbols.get(), xcb_keycode_t(keycode), 0);
}

bool isPrintableAscii(quint32 keysym) { return keysym > 0x20 && keysym < 0x7F; }

} // namespace

namespace X11VirtualKeys {

quint32 nativeKeyForVirtualKey(int virtualKey)
{
    if ((virtualKey >= VK_0 && virtualKey <= VK_9) || (virtualKey >= VK_A && virtualKey <= VK_Z))
        return quint32(virtualKey); // XK_0..XK_9 and XK_A..XK_Z share the ASCII codes
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return XK_KP_0 + quint32(virtualKey - VK_NUMPAD0);
    if (virtualKey >= VK_F1 && virtualKey <= VK_F24)
        return XK_F1 + quint32(virtualKey - VK_F1);
    for (const KeyPair &pair : kKeyPairs) {
        if (pair.virtualKey == virtualKey)
            return pair.keysym;
    }
    return 0;
}

int virtualKeyForNativeKey(quint32 keysym)
{
    if ((keysym >= XK_0 && keysym <= XK_9) || (keysym >= XK_A && keysym <= XK_Z))
        return int(keysym);
    if (keysym >= XK_a && keysym <= XK_z)
        return int(keysym - XK_a + XK_A);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return VK_NUMPAD0 + int(keysym - XK_KP_0);
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return VK_F1 + int(keysym - XK_F1);
    for (const KeyPair &pair : kKeyPairs) {
        if (pair.keysym == keysym)
            return pair.virtualKey;
    }
    return 0;
}

int virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    // Windows names the physical key: Shift+1 is still VK_1 and Shift+; still VK_OEM_1. Printable
    // keys are therefore looked up by their unshifted symbol; keypad and function keys keep the
    // symbol of the event, which already reflects Num Lock.
    const quint32 base = unshiftedKeysym(nativeScanCode);
    if (isPrintableAscii(base)) {
        if (int virtualKey = virtualKeyForNativeKey(base))
            return virtualKey;
    }
    return virtualKeyForNativeKey(nativeVirtualKey);
}

} // namespace X11VirtualKeys
