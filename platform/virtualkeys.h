#pragma once

#include <QtGlobal>

// Windows virtual-key codes are what the settings store, on every platform. The codes this program
// names, with their Windows names; digits and letters are their ASCII codes (VK_0..VK_9,
// VK_A..VK_Z), and VK_NUMPAD0..9 and VK_F1..F24 are ranges.
constexpr int VK_CANCEL = 0x03; // Break (Ctrl+Pause)
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12; // Alt
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14; // Caps Lock
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21; // Page Up
constexpr int VK_NEXT = 0x22;  // Page Down
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SNAPSHOT = 0x2C; // Print Screen
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_0 = 0x30;
constexpr int VK_9 = 0x39;
constexpr int VK_A = 0x41;
constexpr int VK_Z = 0x5A;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D; // Menu
constexpr int VK_SLEEP = 0x5F;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F24 = 0x87;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91; // Scroll Lock
constexpr int VK_BROWSER_BACK = 0xA6;
constexpr int VK_BROWSER_FORWARD = 0xA7;
constexpr int VK_BROWSER_REFRESH = 0xA8;
constexpr int VK_BROWSER_STOP = 0xA9;
constexpr int VK_BROWSER_SEARCH = 0xAA;
constexpr int VK_BROWSER_FAVORITES = 0xAB;
constexpr int VK_BROWSER_HOME = 0xAC;
constexpr int VK_VOLUME_MUTE = 0xAD;
constexpr int VK_VOLUME_DOWN = 0xAE;
constexpr int VK_VOLUME_UP = 0xAF;
constexpr int VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr int VK_MEDIA_PREV_TRACK = 0xB1;
constexpr int VK_MEDIA_STOP = 0xB2;
constexpr int VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr int VK_LAUNCH_MAIL = 0xB4;
constexpr int VK_LAUNCH_MEDIA_SELECT = 0xB5;
constexpr int VK_LAUNCH_APP1 = 0xB6;
constexpr int VK_LAUNCH_APP2 = 0xB7;
constexpr int VK_OEM_1 = 0xBA;    // ;: on a US keyboard
constexpr int VK_OEM_PLUS = 0xBB; // =+
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;   // /?
constexpr int VK_OEM_3 = 0xC0;   // `~
constexpr int VK_OEM_4 = 0xDB;   // [{
constexpr int VK_OEM_5 = 0xDC;   // \|
constexpr int VK_OEM_6 = 0xDD;   // ]}
constexpr int VK_OEM_7 = 0xDE;   // '"
constexpr int VK_OEM_102 = 0xE2; // <> beside the left Shift

// The native key identity of this platform translated to and from virtual-key codes.
namespace VirtualKeys {

// The native key symbol (an X keysym on X11) for a virtual-key code; 0 when there is none.
quint32 nativeKeyForVirtualKey(int virtualKey);

// The virtual-key code for a native key symbol; 0 when there is none. Letters map to 0x41..0x5A in
// either case.
int virtualKeyForNativeKey(quint32 nativeKey);

// The virtual-key code that Windows would report for a key event, from the event's native scan
// code (the X keycode) and native virtual key (the keysym): shifted symbols report their key's
// unshifted code, so Shift+1 is 0x31 and Shift+; is VK_OEM_1.
int virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey);

} // namespace VirtualKeys
