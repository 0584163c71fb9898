#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace TestSupport {

// A tiny HTTP server on 127.0.0.1 with canned answers per path, for tests of the program's own
// requests. Unknown paths answer 404; a path set to hang accepts the request and never answers.
class LocalHttpServer : public QObject {
    Q_OBJECT

public:
    LocalHttpServer();
    ~LocalHttpServer() override;

    QString baseUrl() const; // http://127.0.0.1:PORT
    void answer(const QByteArray &path, int status, const QByteArray &body,
                const QByteArray &extraHeaders = {});
    void hang(const QByteArray &path);
    QList<QByteArray> requestedPaths() const { return m_requested; }

private:
    struct Answer {
        int status = 404;
        QByteArray body;
        QByteArray headers;
        bool hang = false;
    };
    void serve(QTcpSocket *socket);

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QList<QByteArray> m_requested;
    QList<QPointer<QTcpSocket>> m_hanging;
};

} // namespace TestSupport
