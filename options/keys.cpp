#include "options/keys.h"

#include "platform/hotkeyservice.h"

#include <QStringList>

namespace {

struct NamedKey {
    int code;
    const char *name;
};

constexpr NamedKey kNamedKeys[] = {
    {0x20, "space"},
    {0x1B, "escape"},
    {0x2C, "print screen"},
    {0x13, "pause"},
    {0x03, "break"},
    {0x91, "scroll lock"},
    {0x08, "backspace"},
    {0x09, "tab"},
    {0x0D, "return"},
    {0x2D, "insert"},
    {0x2E, "delete"},
    {0x24, "home"},
    {0x23, "end"},
    {0x21, "page up"},
    {0x22, "page down"},
    {0x25, "left"},
    {0x27, "right"},
    {0x26, "up"},
    {0x28, "down"},
    {0x90, "num lock"},
    {0x6A, "multiply"},
    {0x6F, "divide"},
    {0x6B, "add"},
    {0x6D, "subtract"},
    {0x6C, "separator"},
    {0x6E, "decimal"},
    {0x5F, "sleep"},
    {0xAD, "mute"},
    {0xAF, "volume_up"},
    {0xAE, "volume_down"},
    {0xB0, "next track"},
    {0xB1, "prev track"},
    {0xB2, "stop"},
    {0xB3, "play/pause"},
    {0xB4, "mail"},
    {0xB5, "select"},
    {0xB6, "app1"},
    {0xB7, "app2"},
    {0xA6, "browser back"},
    {0xA7, "browser forward"},
    {0xA8, "browser refresh"},
    {0xA9, "browser stop"},
    {0xAA, "browser search"},
    {0xAB, "browser favorites"},
    {0xAC, "browser home"},
};

} // namespace

Keys::Keys(QObject *)
{
    for (int code = 0x30; code <= 0x39; ++code)
        names.insert(code, QString(QChar(code)));
    for (int code = 0x41; code <= 0x5A; ++code)
        names.insert(code, QString(QChar(code)));
    for (int n = 1; n <= 12; ++n)
        names.insert(0x70 + n - 1, QStringLiteral("f%1").arg(n));
    for (int n = 0; n <= 9; ++n)
        names.insert(0x60 + n, QStringLiteral("numpad%1").arg(n));
    for (const NamedKey &key : kNamedKeys)
        names.insert(key.code, QString::fromLatin1(key.name));
}

Keys::~Keys() = default;

QString Keys::keyName(int virtualKey) const
{
    const auto found = names.constFind(virtualKey);
    if (found != names.constEnd())
        return *found;
    if (virtualKey == 0)
        return {};
    return QString::number(virtualKey);
}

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
