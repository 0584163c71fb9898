#pragma once

#include <QtGlobal>

// Windows virtual-key codes are what the settings store, on every platform. These translate the
// native key identity of this platform to and from them.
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
