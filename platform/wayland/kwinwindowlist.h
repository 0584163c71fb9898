#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>

#include <optional>

// What KWin's scripting interface says about the windows it manages, as the program's script
// (kwinwindows.cpp) sends it: one JSON object per window with its frame, its place in the stacking
// order and whether it is shown now.
namespace KWinWindowList {

struct Windows {
    // The frames of the windows shown on the current desktop and activity, topmost first.
    QList<QRect> topFirst;
    // The active window's frame, when it is one of those.
    std::optional<QRect> active;
};

// The windows of an answer, each with its part on desktop; minimized, hidden and closing windows,
// those of other desktops or activities, those of process ownPid and those off the desktop are
// left out. Nothing when the answer is no such list.
std::optional<Windows> parse(const QByteArray &answer, qint64 ownPid, const QRect &desktop);

} // namespace KWinWindowList
