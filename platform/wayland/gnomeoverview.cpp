/*
 * Closes GNOME Shell's overview over the session bus and holds the caller until it is seen closed
 * or time runs out. leave() reads the property, writes false to it, then polls it; each step is a
 * blocking call with its own time-out.
 */
#include "platform/wayland/gnomeoverview.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <QVariant>

namespace GnomeOverview {

namespace {

const QString kService = QStringLiteral("org.gnome.Shell");
const QString kPath = QStringLiteral("/org/gnome/Shell");
constexpr int kTimeoutMs = 2000;

bool isGnome()
{
    // The variable may be a colon-separated list, such as ubuntu:GNOME, hence the substring test.
    static const bool gnome = qEnvironmentVariable("XDG_CURRENT_DESKTOP")
                                  .contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
    return gnome;
}

QDBusMessage properties(const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kTimeoutMs);
}

bool isOpen(const QVariantList &property)
{
    // An error or a time-out counts as closed, so leave() does not go on waiting for a shell that
    // gives no answer.
    const QDBusMessage open = properties(QStringLiteral("Get"), property);
    return open.type() == QDBusMessage::ReplyMessage && !open.arguments().isEmpty() &&
           open.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

// The overview gives the keyboard back to a window only once it has closed: the overlay waits.
void leave()
{
    if (!isGnome())
        return;
    const QVariantList property = {kService, QStringLiteral("OverviewActive")};
    if (!isOpen(property))
        return;
    // Set takes interface, name and value: property supplies the first two, and the value must
    // travel as a variant.
    properties(QStringLiteral("Set"),
               property + QVariantList{QVariant::fromValue(QDBusVariant(false))});
    QDeadlineTimer deadline(kTimeoutMs);
    while (isOpen(property) && !deadline.hasExpired())
        QThread::msleep(20);
}

} // namespace GnomeOverview
