#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <memory>

class QObject;

// A stand-in for the desktop's notification service (org.freedesktop.Notifications), as Plasma's
// shell offers it, on a connection of its own to the bus at address: it keeps what it was asked.
// It answers from a thread of its own, so that this process may call it and wait.
class NotificationServer {
public:
    struct Notice {
        uint id;
        uint replaces;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };

    // capabilities: what GetCapabilities answers ("body-markup": bodies are read as markup).
    NotificationServer(const QString &address, const QStringList &capabilities);
    ~NotificationServer();
    // True once the service's name is held on the bus.
    bool isServing() const { return m_serving; }

    // Every Notify, oldest first, and every id closed.
    QList<Notice> notices() const;
    QList<uint> closed() const;
    // The ids that are up now.
    QList<uint> shown() const;
    // The user clicks the notification id: its default action is invoked.
    void click(uint id) const;

    // What the service's calls record, from its thread.
    uint notify(uint replaces, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints);
    void close(uint id);
    QStringList capabilities() const { return m_capabilities; }

private:
    const QString m_connectionName;
    const QStringList m_capabilities;
    QThread m_thread;
    QObject *m_service = nullptr; // lives on m_thread
    bool m_serving = false;
    mutable QMutex m_mutex;
    QList<Notice> m_notices;
    QList<uint> m_closed;
    QList<uint> m_shown;
    uint m_lastId = 0;
};
