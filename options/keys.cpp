/*
 * Translates between key codes, Qt modifiers and the text shown for a hotkey. The constructor
 * fills a map from virtual-key code to name, which keyName reads; the two modifier methods work
 * from their argument alone. HotkeyEditor combines the three into the recorded hotkey.
 */
#include "options/keys.h"

#include "platform/hotkeyservice.h"
#include "platform/virtualkeys.h"

#include <QStringList>

namespace {

struct NamedKey {
    int code;
    const char *name;
};

constexpr NamedKey kNamedKeys[] = {
    {VK_SPACE, "space"},
    {VK_ESCAPE, "escape"},
    {VK_SNAPSHOT, "print screen"},
    {VK_PAUSE, "pause"},
    {VK_CANCEL, "break"},
    {VK_SCROLL, "scroll lock"},
    {VK_BACK, "backspace"},
    {VK_TAB, "tab"},
    {VK_RETURN, "return"},
    {VK_INSERT, "insert"},
    {VK_DELETE, "delete"},
    {VK_HOME, "home"},
    {VK_END, "end"},
    {VK_PRIOR, "page up"},
    {VK_NEXT, "page down"},
    {VK_LEFT, "left"},
    {VK_RIGHT, "right"},
    {VK_UP, "up"},
    {VK_DOWN, "down"},
    {VK_NUMLOCK, "num lock"},
    {VK_MULTIPLY, "multiply"},
    {VK_DIVIDE, "divide"},
    {VK_ADD, "add"},
    {VK_SUBTRACT, "subtract"},
    {VK_SEPARATOR, "separator"},
    {VK_DECIMAL, "decimal"},
    {VK_SLEEP, "sleep"},
    {VK_VOLUME_MUTE, "mute"},
    {VK_VOLUME_UP, "volume_up"},
    {VK_VOLUME_DOWN, "volume_down"},
    {VK_MEDIA_NEXT_TRACK, "next track"},
    {VK_MEDIA_PREV_TRACK, "prev track"},
    {VK_MEDIA_STOP, "stop"},
    {VK_MEDIA_PLAY_PAUSE, "play/pause"},
    {VK_LAUNCH_MAIL, "mail"},
    {VK_LAUNCH_MEDIA_SELECT, "select"},
    {VK_LAUNCH_APP1, "app1"},
    {VK_LAUNCH_APP2, "app2"},
    {VK_BROWSER_BACK, "browser back"},
    {VK_BROWSER_FORWARD, "browser forward"},
    {VK_BROWSER_REFRESH, "browser refresh"},
    {VK_BROWSER_STOP, "browser stop"},
    {VK_BROWSER_SEARCH, "browser search"},
    {VK_BROWSER_FAVORITES, "browser favorites"},
    {VK_BROWSER_HOME, "browser home"},
};

} // namespace

Keys::Keys(QObject *)
{
    // The Windows codes of digits and letters equal their ASCII characters, so the code itself
    // serves as the name.
    for (int code = VK_0; code <= VK_9; ++code)
        names.insert(code, QString(QChar(code)));
    for (int code = VK_A; code <= VK_Z; ++code)
        names.insert(code, QString(QChar(code)));
    // Function key codes are consecutive: n = 12 gives VK_F1 + 11, which is VK_F12, named "f12".
    for (int n = 1; n <= 12; ++n)
        names.insert(VK_F1 + n - 1, QStringLiteral("f%1").arg(n));
    for (int n = 0; n <= 9; ++n)
        names.insert(VK_NUMPAD0 + n, QStringLiteral("numpad%1").arg(n));
    for (const NamedKey &key : kNamedKeys)
        names.insert(key.code, QString::fromLatin1(key.name));
}

Keys::~Keys() = default;

// Code 0 means no key and yields an empty name, which HotkeyEditor::record treats as invalid.
// Other codes without a name yield their decimal number, so they can still be recorded: 200
// becomes "200".
QString Keys::keyName(int virtualKey) const
{
    const auto found = names.constFind(virtualKey);
    if (found != names.constEnd())
        return *found;
    if (virtualKey == 0)
        return {};
    return QString::number(virtualKey);
}

// The order is fixed, whatever order the keys were pressed in: Shift and Ctrl give "Ctrl + Shift".
// Other modifiers, such as Meta, are left out, so Meta alone gives an empty text.
QString Keys::modifiersText(Qt::KeyboardModifiers modifiers) const
{
    QStringList words;
    if (modifiers & Qt::ControlModifier)
        words << QStringLiteral("Ctrl");
    if (modifiers & Qt::AltModifier)
        words << QStringLiteral("Alt");
    if (modifiers & Qt::ShiftModifier)
        words << QStringLiteral("Shift");
    return words.join(QStringLiteral(" + "));
}

// Must cover the same modifiers as modifiersText, because HotkeyEditor::record asks for the mask
// only when that text is not empty. Ctrl with Shift gives 2 | 4 = 6.
int Keys::windowsModifiers(Qt::KeyboardModifiers modifiers) const
{
    unsigned int mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= MOD_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= MOD_ALT;
    if (modifiers & Qt::ShiftModifier)
        mask |= MOD_SHIFT;
    return int(mask);
}
