#pragma once

class InstanceChannel;
class QByteArray;
class QObject;

// `glimra --capture`: a capture in the copy that runs, for desktops that keep the keys to
// themselves (a Wayland session binds a key to this command). The request travels through an
// owner-only local socket; a start that finds no copy running becomes that copy and captures once
// it is up.
namespace CaptureCommand {

// True when the command line asks for a capture.
bool inArguments(int argc, char **argv);

// In the running copy: the listening end, whose requested() signal carries the word "capture".
InstanceChannel *listen(QObject *parent);
bool isCaptureRequest(const QByteArray &request);

// Hands the request to the copy that runs; true once it took it. Needs no application object, so
// a running copy is reached before this process connects to the display.
bool sendToRunningCopy();

// For a start with --capture that finds another copy holding the single-instance guard: that copy
// may still be starting, so this keeps trying for a while. Ends the process: 0 once the copy took
// the request, 1 (with a line on standard error) when it never did.
[[noreturn]] void handOver();

} // namespace CaptureCommand
