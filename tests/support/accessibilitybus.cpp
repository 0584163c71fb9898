/*
 * Runs a dbus-daemon on a socket in a temporary folder, the accessibility launcher as its client,
 * and test windows as child processes whose standard output tells where their widgets are. start()
 * has to succeed before showWindow(), since the windows get the daemon's address in their
 * environment. showWindow() and whereNow() share one parser of that output, and the destructor
 * stops the clients before the bus they are connected to.
 */
#include "support/accessibilitybus.h"

#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QThread>

namespace {

// What a11ywindow prints, up to its "shown"; empty when that does not come.
QMap<QString, QRect> widgetsOf(QProcess &window)
{
    QMap<QString, QRect> widgets;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // A single read may have buffered several lines, so canReadLine() is asked first; waiting
        // for new data could use up the deadline with the answer already here.
        if (!window.canReadLine() && !window.waitForReadyRead(int(deadline.remainingTime())))
            break;
        const QList<QByteArray> words = window.readLine().simplified().split(' ');
        if (words.value(0) == "shown")
            return widgets;
        // "open 108 108 96 32" has five words and becomes the entry "open" with QRect(108, 108,
        // 96, 32); lines with another number of words are passed over.
        if (words.size() == 5)
            widgets.insert(
                QString::fromLatin1(words[0]),
                QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt()));
    }
    return {};
}

} // namespace

AccessibilityBus::AccessibilityBus() = default;

AccessibilityBus::~AccessibilityBus()
{
    QDBusConnection::disconnectFromBus(address());
    for (const std::unique_ptr<QProcess> &window : m_windows)
        TestSupport::stopProcess(*window);
    TestSupport::stopProcess(m_launcher);
    TestSupport::stopProcess(m_bus);
}

QString AccessibilityBus::address() const
{
    return QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("bus"));
}

bool AccessibilityBus::start()
{
    m_bus.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_bus.start(
        QStringLiteral("dbus-daemon"),
        {QStringLiteral("--config-file=" GLIMRA_SOURCE_DIR "/tests/portal/session-bus.conf"),
         QStringLiteral("--nofork"), QStringLiteral("--print-address"),
         QStringLiteral("--address=") + address()});
    if (!m_bus.waitForReadyRead(5000))
        return false;
    m_bus.readAll();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address());
    m_launcher.setProcessEnvironment(env);
    m_launcher.setProcessChannelMode(QProcess::ForwardedChannels);
    m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"),
                     {QStringLiteral("--launch-immediately")});
    // The address doubles as the connection's name: it is unique to this object's temporary
    // folder, and the destructor disconnects by the same name.
    QDBusConnection session = QDBusConnection::connectToBus(address(), address());
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_launcher.state() != QProcess::NotRunning) {
        // Until the launcher owns org.a11y.Bus the call comes back as an error, so it is repeated
        // with pauses of 20 ms until the deadline passes or the launcher exits.
        if (session.call(ask).type() == QDBusMessage::ReplyMessage)
            return true;
        QThread::msleep(20);
    }
    return false;
}

QMap<QString, QRect> AccessibilityBus::showWindow(const QPoint &topLeft, bool accessible)
{
    auto window = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address());
    // The variable is removed as well as set, because the test's own environment may already carry
    // it.
    if (accessible)
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    else
        env.remove(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"));
    window->setProcessEnvironment(env);
    window->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window->start(QStringLiteral(GLIMRA_A11YWINDOW),
                  {QString::number(topLeft.x()), QString::number(topLeft.y())});
    const QMap<QString, QRect> widgets = widgetsOf(*window);
    if (widgets.isEmpty()) {
        TestSupport::stopProcess(*window);
        return {};
    }
    m_windows.push_back(std::move(window));
    return widgets;
}

QMap<QString, QRect> AccessibilityBus::whereNow()
{
    if (m_windows.empty())
        return {};
    QProcess &window = *m_windows.back();
    window.write("where\n");
    return widgetsOf(window);
}
