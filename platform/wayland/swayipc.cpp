/*
 * Speaks sway's IPC framing over a Unix stream socket: magic bytes, payload length, message type,
 * payload. ask() connects, writes the whole message and hands back an object that owns the socket;
 * reply() then waits on that socket for an answer framed the same way. Destroying the object
 * closes the connection, whether or not the answer was read.
 */
#include "platform/wayland/swayipc.h"

#include <QFile>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// Six magic bytes and two 32-bit words: 14 bytes.
constexpr int kHeaderSize = sizeof(kMagic) + 8;
// A tree of thousands of windows stays far below this.
constexpr quint32 kLargestReply = 64u << 20;

bool writeAll(int fd, const QByteArray &data)
{
    qint64 done = 0;
    while (done < data.size()) {
        // send() may take only part of the data, so the loop goes on from done. MSG_NOSIGNAL turns
        // a closed peer into an error return instead of a SIGPIPE.
        const ssize_t written =
            ::send(fd, data.constData() + done, std::size_t(data.size() - done), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

int connectTo(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, so that the zeroed address still ends it with a null
    // byte.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof(address.sun_path))
        return -1;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool SwayIpc::available() { return !qEnvironmentVariableIsEmpty("SWAYSOCK"); }

std::unique_ptr<SwayIpc> SwayIpc::ask(quint32 type, const QByteArray &payload)
{
    const int fd = connectTo(QFile::encodeName(qEnvironmentVariable("SWAYSOCK")));
    if (fd < 0)
        return nullptr;
    // The object owns fd from here, so a failed write closes it on return.
    std::unique_ptr<SwayIpc> question(new SwayIpc(fd));
    QByteArray message(kMagic, sizeof(kMagic));
    const quint32 header[2] = {quint32(payload.size()), type};
    message.append(reinterpret_cast<const char *>(header), sizeof(header));
    message.append(payload);
    if (!writeAll(fd, message))
        return nullptr;
    return question;
}

SwayIpc::~SwayIpc() { ::close(m_fd); }

bool SwayIpc::read(char *data, qint64 size, QDeadlineTimer deadline)
{
    qint64 done = 0;
    while (done < size) {
        pollfd fd{m_fd, POLLIN, 0};
        // The remaining time is worked out anew for each wait, so an answer that comes in pieces
        // still has to meet the one deadline.
        const int ready = ::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 60000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = ::recv(m_fd, data + done, std::size_t(size - done), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += got;
    }
    return true;
}

QByteArray SwayIpc::reply(QDeadlineTimer deadline)
{
    char header[kHeaderSize];
    if (!read(header, kHeaderSize, deadline) || std::memcmp(header, kMagic, sizeof(kMagic)) != 0)
        return {};
    quint32 length = 0;
    std::memcpy(&length, header + sizeof(kMagic), sizeof(length));
    // The length is checked before it sizes the allocation below.
    if (length > kLargestReply)
        return {};
    QByteArray payload(qsizetype(length), Qt::Uninitialized);
    return read(payload.data(), length, deadline) ? payload : QByteArray();
}
