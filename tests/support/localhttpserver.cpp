/*
 * Answers HTTP requests from a table of paths, driven by socket signals: a connection's bytes
 * gather in a property of its socket until the blank line after the headers, then the path is
 * looked up and the socket is either answered and closed or kept open without a reply.
 */
#include "support/localhttpserver.h"

namespace TestSupport {

LocalHttpServer::LocalHttpServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LocalHttpServer::~LocalHttpServer()
{
    // Sockets delete themselves once disconnected, so a client that gave up has left a null
    // pointer here.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_hanging)) {
        if (socket)
            socket->abort();
    }
}

QString LocalHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

// extraHeaders goes into the response as it is, so each header in it needs its own CRLF at the
// end. A later call for the same path replaces the answer.
void LocalHttpServer::answer(const QByteArray &path, int status, const QByteArray &body,
                             const QByteArray &extraHeaders)
{
    m_answers[path] = Answer{status, body, extraHeaders, false};
}

void LocalHttpServer::hang(const QByteArray &path) { m_answers[path] = Answer{0, {}, {}, true}; }

void LocalHttpServer::serve(QTcpSocket *socket)
{
    const QByteArray received = socket->property("received").toByteArray() + socket->readAll();
    socket->setProperty("received", received);
    if (!received.contains("\r\n\r\n"))
        return;
    // "GET /a?b=1 HTTP/1.1" gives "/a?b=1": a query is part of the key.
    const QByteArray path = received.left(received.indexOf("\r\n")).split(' ').value(1);
    m_requested.append(path);
    const Answer answer = m_answers.value(path);
    if (answer.hang) {
        m_hanging.append(socket);
        return;
    }
    QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\n" +
                          "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n" +
                          answer.headers + "Connection: close\r\n\r\n" + answer.body;
    socket->write(response);
    socket->disconnectFromHost();
}

} // namespace TestSupport
