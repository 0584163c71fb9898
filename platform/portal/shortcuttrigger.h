#pragma once

#include <QString>

// The text form of a key combination that the GlobalShortcuts portal takes as a preferred
// trigger: modifiers CTRL, ALT, SHIFT and LOGO, then the key's XKB keysym name, joined by "+"
// ("CTRL+SHIFT+Print").
namespace ShortcutTrigger {

// From a RegisterHotKey mask and a Windows virtual-key code; empty when the key has no name.
QString fromVirtualKey(unsigned int modifiers, unsigned int virtualKey);

} // namespace ShortcutTrigger
