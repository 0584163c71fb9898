#pragma once

#include <QtGlobal>

// Windows virtual-key codes and X keysyms; see platform/virtualkeys.h.
namespace X11VirtualKeys {

quint32 nativeKeyForVirtualKey(int virtualKey);
int virtualKeyForNativeKey(quint32 keysym);
int virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey);

} // namespace X11VirtualKeys
