#pragma once

#include <functional>

// Requests from the system to end the program (a session logging out, a kill with SIGTERM, Ctrl+C
// in a terminal) are turned into a call of onQuit on the GUI thread, so the program can end as if
// the user had chosen Exit. A second request while the first is handled ends the process at once.
namespace QuitSignals {

void install(std::function<void()> onQuit);

} // namespace QuitSignals
