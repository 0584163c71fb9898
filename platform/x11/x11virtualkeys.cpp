#include "platform/x11/x11virtualkeys.h"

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
    {0x03, XK_Break},
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x09, XK_ISO_Left_Tab},
    {0x0C, XK_Clear},
    {0x0C, XK_KP_Begin},
    {0x0D, XK_Return},
    {0x0D, XK_KP_Enter},
    {0x10, XK_Shift_L},
    {0x10, XK_Shift_R},
    {0x11, XK_Control_L},
    {0x11, XK_Control_R},
    {0x12, XK_Alt_L},
    {0x12, XK_Alt_R},
    {0x12, XK_Meta_L},
    {0x12, XK_Meta_R},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x20, XK_KP_Space},
    {0x21, XK_Prior},
    {0x21, XK_KP_Prior},
    {0x22, XK_Next},
    {0x22, XK_KP_Next},
    {0x23, XK_End},
    {0x23, XK_KP_End},
    {0x24, XK_Home},
    {0x24, XK_KP_Home},
    {0x25, XK_Left},
    {0x25, XK_KP_Left},
    {0x26, XK_Up},
    {0x26, XK_KP_Up},
    {0x27, XK_Right},
    {0x27, XK_KP_Right},
    {0x28, XK_Down},
    {0x28, XK_KP_Down},
    {0x2C, XK_Print},
    {0x2C, XK_Sys_Req},
    {0x2D, XK_Insert},
    {0x2D, XK_KP_Insert},
    {0x2E, XK_Delete},
    {0x2E, XK_KP_Delete},
    {0x5B, XK_Super_L},
    {0x5C, XK_Super_R},
    {0x5D, XK_Menu},
    {0x5F, XF86XK_Sleep},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA6, XF86XK_Back},
    {0xA7, XF86XK_Forward},
    {0xA8, XF86XK_Refresh},
    {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search},
    {0xAB, XF86XK_Favorites},
    {0xAC, XF86XK_HomePage},
    {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop},
    {0xB3, XF86XK_AudioPlay},
    {0xB3, XF86XK_AudioPause},
    {0xB4, XF86XK_Mail},
    {0xB5, XF86XK_AudioMedia},
    {0xB6, XF86XK_MyComputer},
    {0xB7, XF86XK_Calculator},
    // US-layout punctuation (VK_OEM_*).
    {0xBA, XK_semicolon},
    {0xBB, XK_equal},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
    {0xBF, XK_slash},
    {0xC0, XK_grave},
    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},
    {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
    {0xE2, XK_less},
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
    if ((virtualKey >= 0x30 && virtualKey <= 0x39) || (virtualKey >= 0x41 && virtualKey <= 0x5A))
        return quint32(virtualKey); // XK_0..XK_9 and XK_A..XK_Z share the ASCII codes
    if (virtualKey >= 0x60 && virtualKey <= 0x69)
        return XK_KP_0 + quint32(virtualKey - 0x60);
    if (virtualKey >= 0x70 && virtualKey <= 0x87)
        return XK_F1 + quint32(virtualKey - 0x70);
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
        return 0x60 + int(keysym - XK_KP_0);
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return 0x70 + int(keysym - XK_F1);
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
