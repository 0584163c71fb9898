#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QRect>

// sway's tree of outputs, workspaces and windows (GET_TREE), asked for once per capture while the
// screen is grabbed, and read by the focus and the window list alike.
namespace SwayTree {

enum class Reader { Focus, Windows };

// Sends the question now; the next take() of each reader gets this answer.
void askAhead();

// The tree asked for ahead, when this reader has not had it yet and it is fresh; otherwise asked
// now. Empty when sway does not answer in time or this is no sway session.
QByteArray take(Reader reader);

// A window's outer rectangle, its part on desktop: sway gives its rectangle without the title bar.
QRect frameOf(const QJsonObject &window, const QRect &desktop);

// The frames of the windows shown in a tree (tiled and floating, on the visible workspace of
// every output), topmost first, each its part on desktop; those of process ownPid and those off
// the desktop are left out.
QList<QRect> windowsIn(const QByteArray &tree, qint64 ownPid, const QRect &desktop);

} // namespace SwayTree
