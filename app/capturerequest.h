#pragma once

// The request of `glimra --capture` to the copy that runs, in plain C++: the launcher sends it
// before any Qt library is loaded, and the program itself when it starts with --capture.
namespace CaptureRequest {

// The name of the channel and its one word.
constexpr char kChannel[] = "glimra";
constexpr char kWord[] = "capture";

// Hands the request to the copy that runs; true once it took it, false when no copy listens. A
// copy that takes the connection but never answers ends this process (exit code 1, a line on
// standard error): sending again could capture twice once that copy wakes up.
bool sendToRunningCopy();

// Says on standard error that the running copy does not answer, and ends the process with 1.
[[noreturn]] void noAnswer();

} // namespace CaptureRequest
