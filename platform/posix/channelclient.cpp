/*
 * Delivers one line of text to a Unix socket of the same user and reports whether the listener
 * took it. send() checks the socket file, connects and checks the peer's user, then exchange()
 * writes the request and reads the answer under one shared deadline. NoListener is returned before
 * any of the request is written; NoAnswer may also follow a request that did arrive.
 */
#include "platform/channelclient.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ChannelClient {

namespace {

constexpr std::size_t kMaxAnswer = 64;

using Clock = std::chrono::steady_clock;

bool ownedByThisUserAndClosed(const struct stat &info)
{
    // Any permission bit for group or others fails the test: mode 0700 passes, 0750 does not.
    return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

// Closes the socket on every return path of send(); copying is forbidden because two owners would
// close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

int remainingMs(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A negative time-out would make poll() wait without end, so a passed deadline becomes 0,
    // which polls once and returns.
    return int(std::max<long long>(0, left.count()));
}

bool waitFor(int fd, short events, Clock::time_point deadline)
{
    pollfd entry{fd, events, 0};
    int ready;
    do {
        // The time left is worked out again after each interrupting signal, so signals do not
        // extend the wait.
        ready = ::poll(&entry, 1, remainingMs(deadline));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & events);
}

Delivery exchange(int fd, const std::string &request, Clock::time_point deadline)
{
    const std::string line = request + '\n';
    std::size_t written = 0;
    while (written < line.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return Delivery::NoAnswer;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE,
        // which by default ends the process.
        const ssize_t n = ::send(fd, line.data() + written, line.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return Delivery::NoAnswer;
        // For EAGAIN or EINTR n is -1; the clamp counts that as nothing written and the loop tries
        // again.
        written += std::size_t(std::max<ssize_t>(n, 0));
    }
    std::string answer;
    // The answer may come in pieces, "o" and then "k\n", so reading goes on until a newline, the
    // size limit or the end of the stream.
    while (answer.find('\n') == std::string::npos && answer.size() < kMaxAnswer) {
        if (!waitFor(fd, POLLIN, deadline))
            return Delivery::NoAnswer;
        char buffer[kMaxAnswer];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        answer.append(buffer, std::size_t(std::max<ssize_t>(n, 0)));
    }
    // rfind at position 0 tests the beginning alone; "ok" cut off before its newline is NoAnswer.
    return answer.rfind("ok\n", 0) == 0 ? Delivery::Taken : Delivery::NoAnswer;
}

// The temporary directory as QDir::tempPath() names it.
std::string temporaryDirectory()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string path = tmp && *tmp ? tmp : "/tmp";
    // "/tmp//" becomes "/tmp", while a lone "/" is kept.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

bool isPrivateDirectory(const char *path)
{
    struct stat info {};
    return ::stat(path, &info) == 0 && S_ISDIR(info.st_mode) && ownedByThisUserAndClosed(info);
}

bool isPrivateSocket(const char *path)
{
    struct stat info {};
    // lstat, unlike the stat used for the directory, does not follow a symbolic link, so a link to
    // a socket is refused.
    return ::lstat(path, &info) == 0 && S_ISSOCK(info.st_mode) && ownedByThisUserAndClosed(info);
}

bool peerIsThisUser(int fd)
{
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

std::string socketDirectory()
{
    // XDG_RUNTIME_DIR is meant to be private to the user; it is used only when it really is.
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && isPrivateDirectory(runtime))
        return runtime;
    // The user id keeps users apart in a shared directory: "/tmp/glimra-1000" for user 1000.
    return temporaryDirectory() + "/glimra-" + std::to_string(::geteuid());
}

std::string socketPath(const std::string &name)
{
    return socketDirectory() + '/' + name + ".socket";
}

Delivery send(const std::string &path, const std::string &request, int timeoutMs)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, to leave room for the final zero that the zeroed address supplies.
    if (path.empty() || path.size() >= sizeof address.sun_path || !isPrivateSocket(path.c_str()))
        return Delivery::NoListener;
    std::memcpy(address.sun_path, path.data(), path.size());

    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return Delivery::NoListener;
    // A non-blocking connect to a Unix socket fails with EAGAIN when the listener's queue is full:
    // someone is there but busy, hence NoAnswer.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return errno == EAGAIN ? Delivery::NoAnswer : Delivery::NoListener;
    if (!peerIsThisUser(fd.get()))
        return Delivery::NoListener;
    return exchange(fd.get(), request, deadline);
}

} // namespace ChannelClient
