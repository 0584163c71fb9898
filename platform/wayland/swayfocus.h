#pragma once

#include <QByteArray>
#include <QRect>

#include <optional>

// The focused window as sway knows it.
namespace SwayFocus {

// Sends the question now, so that sway answers while the caller grabs the screen; the next
// rect() takes this answer instead of asking again.
void askAhead();

// The outer rectangle (title bar and border included) of the focused window in desktop
// coordinates; nothing when no window has the focus, sway does not answer in time, or this is no
// sway session.
std::optional<QRect> rect();

// The focused window's rectangle in a GET_TREE answer, its part on desktop; nothing when the focus
// is on a workspace, an output or a split container.
std::optional<QRect> focusedInTree(const QByteArray &tree, const QRect &desktop);

} // namespace SwayFocus
