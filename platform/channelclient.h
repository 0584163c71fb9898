#pragma once

#include <string>

// The sending end of InstanceChannel, in plain C++ without Qt: a start of the program that only
// hands a request to the running copy (glimra --capture bound to a key) needs no Qt libraries.
namespace ChannelClient {

enum class Delivery {
    Taken,      // the running copy acknowledged the request
    NoListener, // nobody listens on the socket (no copy runs, or it has not started listening)
    NoAnswer,   // a listener took the connection but did not acknowledge in time
};

// The folder of the sockets: XDG_RUNTIME_DIR when that folder is private to this user, else
// "glimra-UID" in the temporary directory (which only the listening side creates).
std::string socketDirectory();
// The socket for name in socketDirectory().
std::string socketPath(const std::string &name);

bool isPrivateDirectory(const char *path);
// A socket file of this user that nobody else can open.
bool isPrivateSocket(const char *path);
bool peerIsThisUser(int fd);

// Hands request (one short word) to the copy listening at path, and never waits longer than
// timeoutMs.
Delivery send(const std::string &path, const std::string &request, int timeoutMs);

} // namespace ChannelClient
