/*
 * Predicts whether a screenshot request will stop to ask the user, by a blocking look-up in the
 * permission store that is made on GNOME alone. Any result other than a stored "yes" returns true.
 */
#include "platform/portal/screenshotpermission.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMap>
#include <QStringList>

namespace ScreenshotPermission {

namespace {

constexpr int kTimeoutMs = 2000;

bool isGnome()
{
    // The variable can be a colon-separated list such as "ubuntu:GNOME", hence the search within
    // it.
    return qEnvironmentVariable("XDG_CURRENT_DESKTOP")
        .contains(QLatin1String("GNOME"), Qt::CaseInsensitive);
}

} // namespace

bool userWillBeAsked()
{
    if (!isGnome())
        return false;
    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"),
        QStringLiteral("/org/freedesktop/impl/portal/PermissionStore"),
        QStringLiteral("org.freedesktop.impl.portal.PermissionStore"), QStringLiteral("Lookup"));
    lookup << QStringLiteral("screenshot") << QStringLiteral("screenshot");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(lookup, QDBus::Block, kTimeoutMs);
    // No entry yet (an error) means no answer yet. Host programs have the empty app id.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return true;
    QMap<QString, QStringList> permissions;
    // The first returned value maps app ids to permission lists. A missing id or an empty list
    // yields an empty string, which is not "yes", so no extra check is needed.
    reply.arguments().constFirst().value<QDBusArgument>() >> permissions;
    return permissions.value(QString()).value(0) != QLatin1String("yes");
}

} // namespace ScreenshotPermission
