#include "options/hotkeyeditor.h"

#include "options/keys.h"
#include "platform/virtualkeys.h"

#include <QKeyEvent>

HotkeyEditor::HotkeyEditor(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMaximumSize(10000, 24);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Keys must arrive as key presses, not as composed text from an input method.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    keys = new Keys;
}

HotkeyEditor::~HotkeyEditor() { delete keys; }

void HotkeyEditor::printScreenPressed(Qt::KeyboardModifiers modifiers)
{
    record(VK_SNAPSHOT, modifiers);
}

void HotkeyEditor::keyPressEvent(QKeyEvent *event)
{
    // Windows codes name the physical key, whatever Shift or the layout's level make of it.
    const int code =
        VirtualKeys::virtualKeyForKeyEvent(event->nativeScanCode(), event->nativeVirtualKey());
    record(code, event->modifiers());
    event->accept();
}

void HotkeyEditor::record(int code, Qt::KeyboardModifiers modifiers)
{
    const QString name = keys->keyName(code);
    const QString words = keys->modifiersText(modifiers);
    if (name.isEmpty() || code == VK_SHIFT || code == VK_CONTROL || code == VK_MENU) {
        virtualKey = 0;
        modifierMask = 0;
        setPlainText(words + QStringLiteral(" + none (invalid)"));
        return;
    }
    virtualKey = code;
    if (words.isEmpty()) {
        modifierMask = 0;
        setPlainText(name);
    } else {
        modifierMask = keys->windowsModifiers(modifiers);
        setPlainText(words + QStringLiteral(" + ") + name);
    }
}

void HotkeyEditor::focusInEvent(QFocusEvent *event)
{
    Q_EMIT focusIn();
    QPlainTextEdit::focusInEvent(event);
}

void HotkeyEditor::focusOutEvent(QFocusEvent *event)
{
    Q_EMIT focusOut();
    QPlainTextEdit::focusOutEvent(event);
}

// Pasting or dropping text would make the shown hotkey differ from the recorded one.
bool HotkeyEditor::canInsertFromMimeData(const QMimeData *) const { return false; }

void HotkeyEditor::insertFromMimeData(const QMimeData *) {}
