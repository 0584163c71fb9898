#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>
#include <QVariantMap>

#include <functional>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

// One call of a desktop portal method that answers later through a Request object. The
// Request's path follows from this connection's name and a fresh token, so its Response signal
// is subscribed before the call and cannot be missed.
class PortalRequest : public QObject {
    Q_OBJECT

public:
    enum class Trouble {
        None,
        CallFailed, // the bus or the portal rejected the call; detail has the D-Bus error name
        Late,       // no answer within the time-out
        Gone,       // the portal left the bus before it answered
    };
    // code: 0 done, 1 cancelled by the user, 2 refused or failed (always 2 with trouble).
    using Done = std::function<void(uint code, const QVariantMap &results, Trouble trouble,
                                    const QString &detail)>;

    static const QString kService;
    static const QString kPath;

    // Calls interface.method on the portal with arguments and then options, to which the token is
    // added. done runs exactly once, on the thread of the caller, unless cancel() comes first;
    // timeoutMs 0 waits as long as it takes. The request deletes itself when it is over.
    static PortalRequest *start(const QDBusConnection &bus, const QString &interface,
                                const QString &method, const QVariantList &arguments,
                                QVariantMap options, int timeoutMs, Done done);

    // Asks the portal to drop the request; done is not called any more.
    void cancel();

    // A token for handle_token or session_handle_token, unique within this process.
    static QString newToken();

private Q_SLOTS:
    void response(uint code, const QVariantMap &results);

private:
    PortalRequest(const QDBusConnection &bus, Done done);
    void listenOn(const QString &path);
    void called(QDBusPendingCallWatcher *watcher);
    void closeAtPortal();
    void finish(uint code, const QVariantMap &results, Trouble trouble, const QString &detail);

    QDBusConnection m_bus;
    Done m_done;
    QString m_path;
    QTimer m_timeout;
    QDBusServiceWatcher *m_portalGone;
    bool m_finished = false;
};
