/*
 * Sets global keys in a running desktop session and reports whether that worked. The KDE functions
 * send blocking calls over the session bus to kglobalaccel, all but one through one helper, and
 * read its answers back. The GNOME function runs the gsettings program once per key and goes by
 * its exit code. No state is kept between calls.
 */
#include "e2e/desktopkeys.h"

#include "e2e/desktopjourney.h"
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace DesktopKeys {

namespace {

const QString kCustomKeys = QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
const QString kCustomKeyPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/glimra/");

QDBusMessage registry(const QString &method, const QVariantList &arguments)
{
    // The bus can carry a list of ints as an argument only after this registration; repeating it
    // does no harm.
    qDBusRegisterMetaType<QList<int>>();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.kglobalaccel"), QStringLiteral("/kglobalaccel"),
        QStringLiteral("org.kde.KGlobalAccel"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call);
}

// A GVariant text literal.
QString quoted(const QString &text)
{
    QString escaped = text;
    // Backslashes go first, or the ones added for quotes would be doubled too: it's becomes
    // 'it\'s'.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

bool gsettings(const QString &schema, const QString &key, const QString &value)
{
    int exitCode = -1;
    TestSupport::run(QStringLiteral("gsettings"), {QStringLiteral("set"), schema, key, value},
                     &exitCode);
    return exitCode == 0;
}

} // namespace

QStringList kdeCaptureAction()
{
    return {QStringLiteral("glimra"), QStringLiteral("capture"), QStringLiteral("Glimra 2"),
            QStringLiteral("Capture a screenshot")};
}

bool setKdeShortcut(const QStringList &actionId, const QList<int> &keys)
{
    const QDBusMessage set =
        registry(QStringLiteral("setForeignShortcut"), {actionId, QVariant::fromValue(keys)});
    if (set.type() == QDBusMessage::ErrorMessage) {
        qWarning() << "kglobalaccel said" << set.errorMessage();
        return false;
    }
    // The registry is asked again, as a call without an error does not yet prove that it holds the
    // keys.
    const QDBusReply<QList<int>> held = registry(QStringLiteral("shortcut"), {actionId});
    QList<int> wanted = keys;
    wanted.removeAll(0);
    // The -1 stands for a failed reply, so that it cannot equal an empty wanted list; zeros are
    // dropped on both sides, so {0} counts as no key.
    QList<int> now = held.isValid() ? held.value() : QList<int>{-1};
    now.removeAll(0);
    if (now != wanted)
        qWarning() << "kglobalaccel holds" << now << "for" << actionId;
    return now == wanted;
}

bool kdeComponentActive(const QStringList &actionId)
{
    // The component's object path comes from the registry, and isActive is then called on that
    // path.
    const QDBusReply<QDBusObjectPath> component =
        registry(QStringLiteral("getComponent"), {actionId.value(0)});
    if (!component.isValid())
        return false;
    const QDBusReply<bool> active =
        QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.kglobalaccel"), component.value().path(),
            QStringLiteral("org.kde.kglobalaccel.Component"), QStringLiteral("isActive")));
    return active.isValid() && active.value();
}

bool setGnomeShortcut(const QStringList &command, const QString &binding)
{
    if (command.isEmpty())
        return gsettings(kCustomKeys, QStringLiteral("custom-keybindings"),
                         QStringLiteral("@as []"));
    const QString entry = kCustomKeys + QStringLiteral(".custom-keybinding:") + kCustomKeyPath;
    // The entry is filled before the list names it, and the first failure stops the chain. The
    // list is replaced whole, so other custom shortcuts drop out of it.
    return gsettings(entry, QStringLiteral("name"), quoted(QStringLiteral("Glimra"))) &&
           gsettings(entry, QStringLiteral("command"), quoted(command.join(QLatin1Char(' ')))) &&
           gsettings(entry, QStringLiteral("binding"), quoted(binding)) &&
           gsettings(kCustomKeys, QStringLiteral("custom-keybindings"),
                     QLatin1Char('[') + quoted(kCustomKeyPath) + QLatin1Char(']'));
}

} // namespace DesktopKeys
