#include "platform/hotkeyservice.h"

#include "platform/platformfamily.h"

bool RegisterHotKey(WId window, int id, unsigned int modifiers, unsigned int virtualKey)
{
    return PlatformFamily::current().registerHotKey(window, id, modifiers, virtualKey);
}

bool UnregisterHotKey(WId window, int id)
{
    return PlatformFamily::current().unregisterHotKey(window, id);
}
