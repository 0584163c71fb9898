/*
 * Passes key translations on to the current platform family, so callers can work with virtual-key
 * codes without knowing which window system supplies the native ones.
 */
#include "platform/virtualkeys.h"

#include "platform/platformfamily.h"

namespace VirtualKeys {

quint32 nativeKeyForVirtualKey(int virtualKey)
{
    return PlatformFamily::current().nativeKeyForVirtualKey(virtualKey);
}

int virtualKeyForNativeKey(quint32 nativeKey)
{
    return PlatformFamily::current().virtualKeyForNativeKey(nativeKey);
}

int virtualKeyForKeyEvent(quint32 nativeScanCode, quint32 nativeVirtualKey)
{
    return PlatformFamily::current().virtualKeyForKeyEvent(nativeScanCode, nativeVirtualKey);
}

} // namespace VirtualKeys
