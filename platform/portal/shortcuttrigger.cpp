/*
 * Turns a Windows-style hotkey into the portal's text by way of the XKB keysym and its name, with
 * the modifiers in a fixed order.
 */
#include "platform/portal/shortcuttrigger.h"

#include "platform/hotkeyservice.h"
#include "platform/virtualkeys.h"

#include <QStringList>

#include <xkbcommon/xkbcommon.h>

namespace ShortcutTrigger {

QString fromVirtualKey(unsigned int modifiers, unsigned int virtualKey)
{
    xkb_keysym_t keysym = VirtualKeys::nativeKeyForVirtualKey(int(virtualKey));
    // Keysyms 0x41 to 0x5a move up by 0x20, so Ctrl with A gives "CTRL+a"; Shift shows as its own
    // modifier.
    if (keysym >= XKB_KEY_A && keysym <= XKB_KEY_Z)
        keysym += XKB_KEY_a - XKB_KEY_A; // the key, not the shifted letter
    char name[64];
    if (keysym == XKB_KEY_NoSymbol || xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return {};
    QStringList parts;
    if (modifiers & MOD_CONTROL)
        parts << QStringLiteral("CTRL");
    if (modifiers & MOD_ALT)
        parts << QStringLiteral("ALT");
    if (modifiers & MOD_SHIFT)
        parts << QStringLiteral("SHIFT");
    if (modifiers & MOD_WIN)
        parts << QStringLiteral("LOGO");
    parts << QString::fromLatin1(name);
    return parts.join(QLatin1Char('+'));
}

} // namespace ShortcutTrigger
