/*
 * Takes the notification service's name on a bus and records the calls made to it. The exported
 * object runs on m_thread and passes calls to the NotificationServer, which stores them under
 * m_mutex; the test's thread reads copies taken under the same lock. click() goes the other way
 * and sends a signal over the same named connection.
 */
#include "support/notificationserver.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QMutexLocker>
#include <QObject>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// The object on the bus: hands each call to the server.
class Service : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Service(NotificationServer *server)
        : m_server(server)
    {
    }

public Q_SLOTS:
    QStringList GetCapabilities() const { return m_server->capabilities(); }

    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        return m_server->notify(replacesId, summary, body, actions, hints);
    }

    void CloseNotification(uint id) { m_server->close(id); }

    // The return value is the first out argument of the D-Bus reply and the references follow it,
    // which gives the order name, vendor, version, specification version.
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion) const
    {
        vendor = QStringLiteral("glimra tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }

private:
    NotificationServer *m_server;
};

} // namespace

NotificationServer::NotificationServer(const QString &address, const QStringList &capabilities)
    : m_connectionName(QStringLiteral("notification-server-") + address)
    , m_capabilities(capabilities)
{
    m_thread.start();
    // The service is made without a parent, as moveToThread() requires, and is moved before it is
    // registered, so that D-Bus calls run on m_thread from the first one.
    m_service = new Service(this);
    m_service->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_service, &QObject::deleteLater);
    QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
    m_serving = bus.registerObject(kPath, m_service, QDBusConnection::ExportAllSlots) &&
                bus.registerService(kService);
}

NotificationServer::~NotificationServer()
{
    // The service leaves the bus first, so that no new call is delivered while its thread winds
    // down; the end of the thread then deletes it.
    QDBusConnection bus(m_connectionName);
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(m_connectionName);
    m_thread.quit();
    m_thread.wait();
}

QList<NotificationServer::Notice> NotificationServer::notices() const
{
    QMutexLocker lock(&m_mutex);
    return m_notices;
}

QList<uint> NotificationServer::closed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

QList<uint> NotificationServer::shown() const
{
    QMutexLocker lock(&m_mutex);
    return m_shown;
}

void NotificationServer::click(uint id) const
{
    QDBusMessage signal =
        QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ActionInvoked"));
    signal << id << QStringLiteral("default");
    QDBusConnection(m_connectionName).send(signal);
}

uint NotificationServer::notify(uint replaces, const QString &summary, const QString &body,
                                const QStringList &actions, const QVariantMap &hints)
{
    QMutexLocker lock(&m_mutex);
    // Ids start at 1, so replaces 0 gets a new one. With id 1 up, replacing 1 keeps the id and
    // adds a second notice; once 1 is closed, the same request gets 2.
    const uint id = m_shown.contains(replaces) ? replaces : ++m_lastId;
    m_notices.append({id, replaces, summary, body, actions, hints});
    if (!m_shown.contains(id))
        m_shown.append(id);
    return id;
}

void NotificationServer::close(uint id)
{
    QMutexLocker lock(&m_mutex);
    m_closed.append(id);
    m_shown.removeAll(id);
}

#include "notificationserver.moc"
