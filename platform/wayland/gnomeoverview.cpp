#include "platform/wayland/gnomeoverview.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace GnomeOverview {

namespace {

const QString kService = QStringLiteral("org.gnome.Shell");
const QString kPath = QStringLiteral("/org/gnome/Shell");
constexpr int kTimeoutMs = 2000;

bool isGnome()
{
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

} // namespace

void leave()
{
    if (!isGnome())
        return;
    const QVariantList property = {kService, QStringLiteral("OverviewActive")};
    const QDBusMessage open = properties(QStringLiteral("Get"), property);
    if (open.type() != QDBusMessage::ReplyMessage || open.arguments().isEmpty() ||
        !open.arguments().constFirst().value<QDBusVariant>().variant().toBool())
        return;
    properties(QStringLiteral("Set"),
               property + QVariantList{QVariant::fromValue(QDBusVariant(false))});
}

} // namespace GnomeOverview
