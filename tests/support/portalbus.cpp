/*
 * Starts dbus-daemon, a Python backend and the portal frontend as child processes, in that order,
 * waiting for one before starting the next; the last two find the private bus through their
 * environment. Afterwards the tests steer the backend through control(), a blocking D-Bus call on
 * a test interface, while stopPortal() and startPortal() replace the frontend alone. The
 * destructor stops the processes in reverse, so the bus outlives its clients.
 */
#include "support/portalbus.h"

#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

namespace {

const QString kPortalSource = QStringLiteral(GLIMRA_SOURCE_DIR "/tests/portal");

QProcessEnvironment environmentFor(const QString &address)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
    return env;
}

} // namespace

PortalBus::PortalBus() = default;

bool PortalBus::start(bool withShortcuts)
{
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bus.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=") + kPortalSource + QStringLiteral("/session-bus.conf"),
         QStringLiteral("--nofork"), QStringLiteral("--print-address"),
         QStringLiteral("--address=unix:path=") + socket});
    if (!m_bus.waitForReadyRead(5000))
        return false;
    // The printed address only tells that the daemon is listening; its text is not needed, as the
    // socket's path was chosen here.
    m_bus.readAll();

    // The folder is made even without shortcuts: left empty, it describes no backend to the
    // frontend.
    QDir().mkpath(m_dir.filePath(QStringLiteral("portals")));
    if (withShortcuts) {
        QFile::copy(kPortalSource + QStringLiteral("/glimratest.portal"),
                    m_dir.filePath(QStringLiteral("portals/glimratest.portal")));
        QProcessEnvironment env = environmentFor(address());
        QDir().mkpath(screenshotFolder());
        // Temporary files that the backend makes by Python's defaults land in the folder that
        // screenshotFolder() reports.
        env.insert(QStringLiteral("TMPDIR"), screenshotFolder());
        m_backend.setProcessEnvironment(env);
        m_backend.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -u Python does not buffer its output, which could otherwise hold the "ready" line
        // back from the pipe.
        m_backend.start(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-u"), kPortalSource + QStringLiteral("/fakeportal.py")});
        if (!m_backend.waitForReadyRead(10000) || !m_backend.readLine().startsWith("ready"))
            return false;
    }
    // m_ready keeps the result of this start; a later stopPortal() or startPortal() does not
    // change it.
    m_ready = startPortal();
    return m_ready;
}

// Named after the address: a connection's name outlives the bus it was made for.
QDBusConnection PortalBus::connection() const
{
    return QDBusConnection::connectToBus(address(), address());
}

PortalBus::~PortalBus()
{
    QDBusConnection::disconnectFromBus(address());
    TestSupport::stopProcess(m_portal);
    TestSupport::stopProcess(m_backend);
    TestSupport::stopProcess(m_bus);
}

QString PortalBus::address() const
{
    return QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
}

bool PortalBus::startPortal()
{
    QProcessEnvironment env = environmentFor(address());
    env.insert(QStringLiteral("XDG_DESKTOP_PORTAL_DIR"), m_dir.filePath(QStringLiteral("portals")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("glimratest"));
    m_portal.setProcessEnvironment(env);
    m_portal.setProcessChannelMode(QProcess::ForwardedChannels);
    m_portal.start(QStringLiteral("/usr/libexec/xdg-desktop-portal"), {});
    QDBusConnection bus = connection();
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_portal.state() != QProcess::NotRunning) {
        // The frontend counts as up once it owns its name on the bus; if its process exits before
        // that, the loop ends without waiting for the deadline.
        if (bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void PortalBus::stopPortal() { TestSupport::stopProcess(m_portal); }

QDBusMessage PortalBus::control(const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.desktop.glimratest"),
        QStringLiteral("/org/glimra/test"), QStringLiteral("org.glimra.Test"), method);
    call.setArguments(arguments);
    return connection().call(call);
}

bool PortalBus::press(const QString &shortcutId) const
{
    const QDBusReply<bool> reply = control(QStringLiteral("Press"), {shortcutId});
    return reply.isValid() && reply.value();
}

QJsonArray PortalBus::bindings() const
{
    const QDBusReply<QString> reply = control(QStringLiteral("Bindings"));
    // A failed call leaves an empty string, which parses to an empty array, so it looks the same
    // as no bindings yet.
    return QJsonDocument::fromJson(reply.value().toUtf8()).array();
}

void PortalBus::leaveKeysToDesktop() const { control(QStringLiteral("SetKeysElsewhere"), {true}); }

void PortalBus::setScreenshot(const QString &mode, const QString &path, int delayMs) const
{
    control(QStringLiteral("SetScreenshot"), {mode, path, delayMs});
}

QString PortalBus::screenshotFolder() const { return m_dir.filePath(QStringLiteral("shots")); }

bool PortalBus::waitForBindings(int count, int timeoutMs) const
{
    // A timeout of 0 has expired at once and gives false without asking the backend.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (bindings().size() >= count)
            return true;
        // The client that binds may live in this process, so its events are handled between two
        // polls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return false;
}
