#include "platform/instancechannel.h"

#include "platform/channelclient.h"
#include "platform/privatedirectory.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace {

constexpr int kMaxRequest = 64;
// A peer that connects and says nothing is dropped after this long.
constexpr int kIdleMs = 2000;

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
    if (!ChannelClient::isPrivateSocket(QFile::encodeName(path).constData())) {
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
        if (!ChannelClient::peerIsThisUser(int(socket->socketDescriptor()))) {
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
    const QString path = socketPath(name);
    if (path.isEmpty())
        return Delivery::NoListener;
    return ChannelClient::send(QFile::encodeName(path).toStdString(), request.toStdString(),
                               timeoutMs);
}

QString InstanceChannel::socketPath(const QString &name)
{
    const std::string found = ChannelClient::socketDirectory();
    QString directory = QFile::decodeName(found.c_str());
    // The folder in the temporary directory may have to be made first.
    if (!ChannelClient::isPrivateDirectory(found.c_str()))
        directory = PrivateDirectory::ensure(directory);
    if (directory.isEmpty())
        return {};
    return directory + QLatin1Char('/') + name + QStringLiteral(".socket");
}
