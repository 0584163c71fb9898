#include "platform/instancechannel.h"

#include "platform/privatedirectory.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kMaxRequest = 64;
// A peer that connects and says nothing is dropped after this long.
constexpr int kIdleMs = 2000;

bool ownedByThisUserAndClosed(const struct stat &info)
{
    return info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool isPrivateDirectory(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ownedByThisUserAndClosed(info);
}

// A socket file of this user that nobody else can open.
bool isPrivateSocket(const QByteArray &path)
{
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           ownedByThisUserAndClosed(info);
}

bool peerIsThisUser(int fd)
{
    struct ucred peer {};
    socklen_t length = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 &&
           peer.uid == ::geteuid();
}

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

bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    pollfd entry{fd, events, 0};
    int ready;
    do {
        ready = ::poll(&entry, 1, int(qMax<qint64>(0, deadline.remainingTime())));
    } while (ready < 0 && errno == EINTR);
    return ready > 0 && (entry.revents & events);
}

InstanceChannel::Delivery exchange(int fd, const QByteArray &request, const QDeadlineTimer &deadline)
{
    const QByteArray line = request + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return InstanceChannel::Delivery::NoAnswer;
        const ssize_t n = ::send(fd, line.constData() + written, size_t(line.size() - written),
                                 MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return InstanceChannel::Delivery::NoAnswer;
        written += qMax<ssize_t>(n, 0);
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kMaxRequest) {
        if (!waitFor(fd, POLLIN, deadline))
            return InstanceChannel::Delivery::NoAnswer;
        char buffer[kMaxRequest];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0)
            break;
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        answer.append(buffer, qMax<ssize_t>(n, 0));
    }
    return answer.startsWith("ok\n") ? InstanceChannel::Delivery::Taken
                                     : InstanceChannel::Delivery::NoAnswer;
}

} // namespace

InstanceChannel::InstanceChannel(const QString &name, QObject *parent)
    : QObject(parent)
    , m_server(new QLocalServer(this))
{
    const QString path = socketPath(name);
    if (path.isEmpty())
        return;
    // The caller holds the single-instance guard, so a socket found here belongs to a copy that
    // is gone.
    QLocalServer::removeServer(path);
    // Bound in a private folder, closed to others and then moved into place: never reachable with
    // wider rights.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        qWarning("glimra: cannot listen on %s: %s", qPrintable(path),
                 qPrintable(m_server->errorString()));
        return;
    }
    if (!isPrivateSocket(QFile::encodeName(path))) {
        qWarning("glimra: %s is not private; not listening", qPrintable(path));
        m_server->close();
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, &InstanceChannel::accept);
}

InstanceChannel::~InstanceChannel() = default; // the server removes its socket as it closes

bool InstanceChannel::isListening() const { return m_server->isListening(); }

void InstanceChannel::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(int(socket->socketDescriptor()))) {
            qWarning("glimra: refused a request from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        QTimer::singleShot(kIdleMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        readFrom(socket);
    }
}

void InstanceChannel::readFrom(QLocalSocket *socket)
{
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) {
            socket->abort();
            socket->deleteLater();
        }
        return;
    }
    const QByteArray request = socket->readLine(kMaxRequest + 1).trimmed();
    socket->write("ok\n");
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT requested(request);
}

InstanceChannel::Delivery InstanceChannel::send(const QString &name, const QByteArray &request,
                                                int timeoutMs)
{
    const QByteArray path = QFile::encodeName(socketPath(name));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path || !isPrivateSocket(path))
        return Delivery::NoListener;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));

    const QDeadlineTimer deadline(timeoutMs);
    const Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0)
        return Delivery::NoListener;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return errno == EAGAIN ? Delivery::NoAnswer : Delivery::NoListener;
    if (!peerIsThisUser(fd.get()))
        return Delivery::NoListener;
    return exchange(fd.get(), request, deadline);
}

QString InstanceChannel::socketPath(const QString &name)
{
    // XDG_RUNTIME_DIR is meant to be private to the user; it is used only when it really is.
    QString directory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (directory.isEmpty() || !isPrivateDirectory(directory))
        directory = PrivateDirectory::inTemp(QStringLiteral("glimra"));
    if (directory.isEmpty())
        return {};
    return directory + QLatin1Char('/') + name + QStringLiteral(".socket");
}
