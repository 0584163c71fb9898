#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// Names of Windows virtual-key codes and the modifier conversions behind the hotkey text
// ("Ctrl + Shift + print screen"). Keys without a name (Windows keys, punctuation, F13 and up)
// are shown by their decimal code.
class Keys : public QObject {
    Q_OBJECT

public:
    // The parent is not used: the owner deletes the object itself.
    explicit Keys(QObject *parent = nullptr);
    ~Keys() override;

    // The name of the code, the code in decimal when it has none, the empty text for 0.
    QString keyName(int virtualKey) const;
    // "Ctrl", "Alt", "Shift" in this order, joined by " + "; other modifiers add nothing.
    QString modifiersText(Qt::KeyboardModifiers modifiers) const;
    // The RegisterHotKey mask: Alt 1, Ctrl 2, Shift 4. The Windows key never contributes.
    int windowsModifiers(Qt::KeyboardModifiers modifiers) const;

private:
    QMap<int, QString> names;
};
