#pragma once

#include <QPoint>
#include <QString>

// Rules for this program's windows in sway, sent over its IPC; nothing happens elsewhere.
namespace SwayWindows {

// Windows of this process titled title float at position (desktop coordinates) and never take
// the focus when they appear. Asked once per title and position.
void placeUnfocused(const QString &title, const QPoint &position);

} // namespace SwayWindows
