#pragma once

#include "platform/channelclient.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// A private line from a later start of the program to the copy that runs in the user's session.
// The running copy listens on a local socket that only its own user can reach (in XDG_RUNTIME_DIR
// when that folder is private, else in a private folder of the temporary directory); a later start
// hands it a one-word request instead of running a second copy. Both ends refuse a peer of
// another user.
class InstanceChannel : public QObject {
    Q_OBJECT

public:
    using Delivery = ChannelClient::Delivery;

    // Listens on the socket for name, replacing a stale socket left by a copy that crashed: call it
    // only while holding the single-instance guard. isListening() tells whether it worked.
    InstanceChannel(const QString &name, QObject *parent);
    ~InstanceChannel() override;

    bool isListening() const;

    // Hands request (one short word) to the copy listening on name. Runs without an application
    // object or event loop, and never waits longer than timeoutMs.
    static Delivery send(const QString &name, const QByteArray &request, int timeoutMs);

    // Where the socket for name lives; empty when no private folder can be had.
    static QString socketPath(const QString &name);

Q_SIGNALS:
    // A request from a process of this user; the word without its line end.
    void requested(const QByteArray &request);

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QLocalServer *m_server;
};
