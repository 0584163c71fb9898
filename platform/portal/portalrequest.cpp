/*
 * Carries one portal call from sending to a single final report. start() builds the object,
 * subscribes to the expected Response path, then sends the call. The Response signal, an error
 * reply, the timer and the portal's departure from the bus all end in finish(), where the first to
 * arrive wins. finish() also drops the subscription and schedules the object's deletion, so a
 * caller that keeps the pointer may use it no longer than that.
 */
#include "platform/portal/portalrequest.h"

#include <QAtomicInteger>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QRandomGenerator>

namespace {

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The portal names a request after the caller's unique bus name: ":1.42" gives "1_42".
QString requestPath(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return PortalRequest::kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

} // namespace

const QString PortalRequest::kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalRequest::kPath = QStringLiteral("/org/freedesktop/portal/desktop");

QString PortalRequest::newToken()
{
    // The counter alone keeps tokens apart within the process; the random number makes a repeat in
    // another run unlikely. It is padded to eight hex digits: a first token with random value
    // 0xbeef is "glimra1_0000beef". Letters, digits and underscores are what a D-Bus path element
    // allows.
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("glimra%1_%2")
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

PortalRequest::PortalRequest(const QDBusConnection &bus, Done done)
    : m_bus(bus)
    , m_done(std::move(done))
    , m_portalGone(new QDBusServiceWatcher(kService, bus,
                                           QDBusServiceWatcher::WatchForUnregistration, this))
{
    m_timeout.setSingleShot(true);
    // Close goes out before finish(), which clears m_path and would leave nothing to address it
    // to.
    connect(&m_timeout, &QTimer::timeout, this, [this] {
        closeAtPortal();
        finish(2, {}, Trouble::Late, QStringLiteral("the portal did not answer in time"));
    });
    connect(m_portalGone, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { finish(2, {}, Trouble::Gone, QStringLiteral("the portal went away")); });
}

PortalRequest *PortalRequest::start(const QDBusConnection &bus, const QString &interface,
                                    const QString &method, const QVariantList &arguments,
                                    QVariantMap options, int timeoutMs, Done done)
{
    auto *request = new PortalRequest(bus, std::move(done));
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    request->listenOn(requestPath(bus, token));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, interface, method);
    call.setArguments(QVariantList(arguments) << options);
    // As a child of the request the watcher dies with it, so called() cannot run on a deleted
    // request.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, &PortalRequest::called);
    if (timeoutMs > 0)
        request->m_timeout.start(timeoutMs);
    return request;
}

// QtDBus delivers signals only to slots named by their signature.
void PortalRequest::listenOn(const QString &path)
{
    if (!m_path.isEmpty())
        m_bus.disconnect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
    m_path = path;
    m_bus.connect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(response(uint, QVariantMap)));
}

void PortalRequest::called(QDBusPendingCallWatcher *watcher)
{
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    // After an error reply no Response will follow, so the request ends here instead of waiting
    // for the timer.
    if (reply.isError()) {
        finish(2, {}, Trouble::CallFailed, reply.error().name() + QStringLiteral(": ") +
                                               reply.error().message());
        return;
    }
    // Portals older than the handle_token option answer on a path of their own choosing.
    if (reply.value().path() != m_path)
        listenOn(reply.value().path());
}

void PortalRequest::response(uint code, const QVariantMap &results)
{
    finish(code, results, Trouble::None, {});
}

void PortalRequest::cancel()
{
    // With the callback gone first, finish() still cleans up but reports to nobody.
    m_done = nullptr;
    closeAtPortal();
    finish(2, {}, Trouble::None, {});
}

void PortalRequest::closeAtPortal()
{
    if (!m_path.isEmpty())
        m_bus.asyncCall(QDBusMessage::createMethodCall(kService, m_path, kRequestInterface,
                                                       QStringLiteral("Close")));
}

void PortalRequest::finish(uint code, const QVariantMap &results, Trouble trouble,
                           const QString &detail)
{
    // Deletion waits for the event loop, so a second ending, such as the portal leaving just after
    // its Response, can still arrive and is dropped here.
    if (m_finished)
        return;
    m_finished = true;
    m_timeout.stop();
    if (!m_path.isEmpty())
        m_bus.disconnect(kService, m_path, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(response(uint, QVariantMap)));
    m_path.clear();
    // The callback is moved out and the deletion scheduled before it runs, so it may start another
    // request or call cancel() on this one without being called again.
    Done done = std::move(m_done);
    m_done = nullptr;
    deleteLater();
    if (done)
        done(code, results, trouble, detail);
}
