#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Global keys as the user sets them in the desktop's own settings, in the private session of
// desktopjourney.h.
namespace DesktopKeys {

// The program's capture action in KDE's shortcut registry: component, action and their names.
QStringList kdeCaptureAction();

// KDE: gives the action these keys (Qt key codes; none removes its key) the way System Settings
// → Shortcuts does, and waits until the registry holds them.
bool setKdeShortcut(const QStringList &actionId, const QList<int> &keys);

// KDE: whether the registry counts the action's component as present (someone listens).
bool kdeComponentActive(const QStringList &actionId);

// GNOME: a custom shortcut as Settings → Keyboard → Custom Shortcuts makes one (binding in GTK's
// form, "<Control><Shift>Print"); gsd-media-keys runs command when the keys are pressed. No
// command removes every custom shortcut.
bool setGnomeShortcut(const QStringList &command = {}, const QString &binding = QString());

} // namespace DesktopKeys
