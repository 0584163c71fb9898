#pragma once

#include "platform/wayland/kwinwindowlist.h"

#include <optional>

// The windows and the active window as KWin knows them, read through its scripting interface: a
// small script of the program's own, loaded into KWin for one request, sends the list back over
// the session bus. The question runs on a thread of its own beside the screen grab and is given
// up when KWin does not answer in time.
namespace KWinWindows {

enum class Reader { Active, Windows };

// Asks KWin now, unless it has said that it is not there.
void askAhead();

// KWin's answer to askAhead(), once for each reader (asked now without it); nothing when KWin
// gave no list: it is not there or did not answer in time.
std::optional<KWinWindowList::Windows> take(Reader reader);

} // namespace KWinWindows
