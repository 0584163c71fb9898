#include "platform/portal/portalhotkeyservice.h"

#include "platform/portal/hostregistry.h"
#include "platform/portal/kglobalaccelaction.h"
#include "platform/portal/portalrequest.h"
#include "platform/portal/shortcuttrigger.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <algorithm>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");
constexpr int kPortalAnswerMs = 10000; // starting the portal service on demand can take a while
// The session's name, the same at every start: KDE names the shortcuts' entry after it.
const QString kSessionToken = QStringLiteral("glimra");

struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

QString objectPath(const QVariant &value)
{
    if (value.canConvert<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString(); // the portal documents the session handle as a string
}

} // namespace

Q_DECLARE_METATYPE(PortalShortcut)

namespace {

// Whether the shortcuts of a portal's answer give the one named id a key.
bool hasKey(const QVariantMap &results, const QString &id)
{
    const QVariant answer = results.value(QStringLiteral("shortcuts"));
    if (!answer.canConvert<QDBusArgument>())
        return false;
    QList<PortalShortcut> shortcuts;
    answer.value<QDBusArgument>() >> shortcuts;
    return std::any_of(shortcuts.cbegin(), shortcuts.cend(), [&id](const PortalShortcut &shortcut) {
        return shortcut.id == id &&
               !shortcut.properties.value(QStringLiteral("trigger_description"))
                    .toString()
                    .isEmpty();
    });
}

} // namespace

PortalHotkeyService &PortalHotkeyService::instance()
{
    static PortalHotkeyService *service = new PortalHotkeyService;
    return *service;
}

PortalHotkeyService::PortalHotkeyService()
    : m_registry(new KGlobalAccelAction(kSessionToken, QStringLiteral("Glimra 2"), shortcutId(0),
                                        QStringLiteral("Capture a screenshot"), this))
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
    connect(m_registry, &KGlobalAccelAction::pressed, this, &PortalHotkeyService::registryPressed);
    connect(m_registry, &KGlobalAccelAction::keyChanged, this, [](bool hasKey) {
        reportHint(hasKey ? HotkeyHint::None : HotkeyHint::SystemSettings);
    });
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_registry,
                &KGlobalAccelAction::deactivate);
    QDBusConnection bus = HostRegistry::bus();
    if (!bus.isConnected())
        return;
    // QtDBus delivers signals only to slots named by their signature.
    bus.connect(PortalRequest::kService, PortalRequest::kPath, kInterface,
                QStringLiteral("Activated"), this, SLOT(activated(QDBusMessage)));
    auto *watcher = new QDBusServiceWatcher(PortalRequest::kService, bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) {
                // A portal that went away forgets the program's name with its connection.
                if (owner.isEmpty())
                    HostRegistry::forget();
                portalRestarted(owner);
            });
}

QString PortalHotkeyService::shortcutId(int id)
{
    return id == 0 ? QStringLiteral("capture") : QStringLiteral("hotkey%1").arg(id);
}

bool PortalHotkeyService::registerHotKey(WId window, int id, unsigned int modifiers,
                                         unsigned int virtualKey)
{
    unregisterHotKey(window, id);
    Registration registration;
    registration.window = window;
    registration.id = id;
    registration.widget = QWidget::find(window);
    if (!registration.widget || !registration.widget->isVisible()) {
        registration.trigger = ShortcutTrigger::fromVirtualKey(modifiers, virtualKey);
        // Where the portal refused, KDE's registry still tells the capture's presses.
        if (registration.trigger.isEmpty() ||
            (m_state == State::Unavailable && !(id == 0 && m_registry->isAvailable())))
            return false;
        for (const Registration &other : std::as_const(m_registrations)) {
            if (other.trigger == registration.trigger)
                return false; // as on Windows: one owner per combination
        }
    }
    m_registrations.append(registration);
    update();
    return true;
}

bool PortalHotkeyService::unregisterHotKey(WId window, int id)
{
    for (int i = 0; i < m_registrations.size(); ++i) {
        if (m_registrations[i].window == window && m_registrations[i].id == id) {
            m_registrations.removeAt(i);
            return true;
        }
    }
    return false;
}

// What is bound stays bound (a released hotkey keeps its binding); registrations add to it or
// change a trigger.
QMap<QString, QString> PortalHotkeyService::wantedBinding() const
{
    QMap<QString, QString> wanted = m_bound;
    for (const Registration &registration : m_registrations) {
        if (!registration.trigger.isEmpty())
            wanted.insert(shortcutId(registration.id), registration.trigger);
    }
    return wanted;
}

void PortalHotkeyService::update()
{
    if (m_state == State::Asking || m_state == State::Unavailable)
        return;
    if (m_state == State::Unknown) {
        checkPortal();
        return;
    }
    const QMap<QString, QString> wanted = wantedBinding();
    if (wanted == m_bound)
        return;
    m_state = State::Asking;
    // KDE's registry, where it is, decides whether the portal is asked at all.
    HostRegistry::registerThen(
        [this, wanted] { m_registry->activate([this, wanted](bool) { openSession(wanted); }); });
}

// A key chosen in the registry needs no portal. Plasma 5's portal binds nothing and opens System
// Settings at every call, where the registry's own entry is the one to set: it is never asked.
// Plasma 6's asks once in a dialog of its own and binds the same keys again at each later start.
void PortalHotkeyService::openSession(const QMap<QString, QString> &binding)
{
    if (m_registry->isAvailable() && (m_registry->hasKey() || isPlasma5())) {
        closeSession();
        m_bound = binding;
        m_state = State::Idle;
        reportHint(m_registry->hasKey() ? HotkeyHint::None : HotkeyHint::SystemSettings);
        update();
        return;
    }
    // A session binds once; a changed key needs a new one, under the same name: the portal takes
    // the calls in order, so the old one is gone by then.
    closeSession();
    createSession(binding, kSessionToken);
}

void PortalHotkeyService::checkPortal()
{
    QDBusConnection bus = HostRegistry::bus();
    if (!bus.isConnected()) {
        giveUp(QStringLiteral("no session bus"));
        return;
    }
    m_state = State::Asking;
    // The portal learns who asks before the first question.
    HostRegistry::registerThen([this] { askVersion(); });
}

void PortalHotkeyService::askVersion()
{
    QDBusConnection bus = HostRegistry::bus();
    QDBusMessage get = QDBusMessage::createMethodCall(
        PortalRequest::kService, PortalRequest::kPath,
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({kInterface, QStringLiteral("version")});
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, kPortalAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError()) {
                    giveUp(QStringLiteral("the desktop offers no GlobalShortcuts portal (%1)")
                               .arg(reply.error().message()));
                    return;
                }
                m_state = State::Idle;
                update();
            });
}

// A portal that restarted may leave its backend holding our last session under the usual name:
// then a fresh name does, for this run.
void PortalHotkeyService::createSession(const QMap<QString, QString> &binding, const QString &token)
{
    m_state = State::Asking;
    const QVariantMap options = {{QStringLiteral("session_handle_token"), token}};
    PortalRequest::start(
        HostRegistry::bus(), kInterface, QStringLiteral("CreateSession"), {}, options,
        kPortalAnswerMs,
        [this, binding, token](uint code, const QVariantMap &results, PortalRequest::Trouble,
                               const QString &detail) {
            m_session = objectPath(results.value(QStringLiteral("session_handle")));
            if ((code != 0 || m_session.isEmpty()) && token == kSessionToken) {
                m_session.clear();
                createSession(binding, PortalRequest::newToken());
                return;
            }
            if (code != 0 || m_session.isEmpty()) {
                giveUp(QStringLiteral("no shortcut session (%1)")
                           .arg(detail.isEmpty() ? QString::number(code) : detail));
                return;
            }
            HostRegistry::bus().connect(PortalRequest::kService, m_session, kSessionInterface,
                                        QStringLiteral("Closed"), this,
                                        SLOT(sessionClosed(QVariantMap)));
            bind(binding);
        });
}

void PortalHotkeyService::bind(const QMap<QString, QString> &binding)
{
    QList<PortalShortcut> shortcuts;
    for (auto it = binding.cbegin(); it != binding.cend(); ++it) {
        const QString description = it.key() == shortcutId(0)
                                        ? QStringLiteral("Capture a screenshot")
                                        : QStringLiteral("Glimra 2 hotkey");
        shortcuts.append({it.key(),
                          {{QStringLiteral("description"), description},
                           {QStringLiteral("preferred_trigger"), it.value()}}});
    }
    const QVariantList arguments = {QVariant::fromValue(QDBusObjectPath(m_session)),
                                    QVariant::fromValue(shortcuts), QString()};
    // The desktop may ask the user to confirm: no time limit on the answer.
    PortalRequest::start(
        HostRegistry::bus(), kInterface, QStringLiteral("BindShortcuts"), arguments, {}, 0,
        [this, binding](uint code, const QVariantMap &results, PortalRequest::Trouble,
                        const QString &detail) {
            if (code != 0) {
                giveUp(QStringLiteral("the shortcut was not bound (%1)")
                           .arg(detail.isEmpty() ? QString::number(code) : detail));
                return;
            }
            bound(binding, results);
        });
}

// The portal answers with the shortcuts it holds and the key of each; one without a key is left
// to the desktop's settings: on KDE the registry's entry, where the user may also have set one.
void PortalHotkeyService::bound(const QMap<QString, QString> &binding, const QVariantMap &results)
{
    m_bound = binding;
    m_state = State::Idle;
    if (hasKey(results, shortcutId(0)))
        reportHint(HotkeyHint::None);
    else if (m_registry->isAvailable())
        reportHint(m_registry->hasKey() ? HotkeyHint::None : HotkeyHint::SystemSettings);
    else
        reportHint(HotkeyHint::DesktopSettings);
    update();
}

void PortalHotkeyService::closeSession()
{
    if (m_session.isEmpty())
        return;
    QDBusConnection bus = HostRegistry::bus();
    bus.disconnect(PortalRequest::kService, m_session, kSessionInterface, QStringLiteral("Closed"),
                   this, SLOT(sessionClosed(QVariantMap)));
    bus.asyncCall(QDBusMessage::createMethodCall(PortalRequest::kService, m_session,
                                                 kSessionInterface, QStringLiteral("Close")));
    m_session.clear();
    m_bound.clear();
}

void PortalHotkeyService::sessionClosed(const QVariantMap &)
{
    m_session.clear();
    m_bound.clear();
}

// A portal that went away has forgotten the session; bind again once it is back.
void PortalHotkeyService::portalRestarted(const QString &owner)
{
    m_session.clear();
    m_bound.clear();
    if (!owner.isEmpty() && m_state == State::Idle)
        update();
}

// Activated(o session_handle, s shortcut_id, t timestamp, a{sv} options)
void PortalHotkeyService::activated(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || objectPath(arguments.at(0)) != m_session)
        return;
    const QString shortcut = arguments.at(1).toString();
    for (const Registration &registration : std::as_const(m_registrations)) {
        // A key in KDE's registry is told by the registry itself; Plasma 5's portal passes the
        // same presses on.
        if (registration.id == 0 && m_registry->isAvailable() && m_registry->hasKey())
            continue;
        if (!registration.trigger.isEmpty() && shortcutId(registration.id) == shortcut)
            post(registration.widget, registration.window, registration.id);
    }
}

void PortalHotkeyService::registryPressed()
{
    for (const Registration &registration : std::as_const(m_registrations)) {
        if (registration.id == 0 && !registration.trigger.isEmpty())
            post(registration.widget, registration.window, registration.id);
    }
}

// On KDE the registry's entry still takes a key: binding a command would be the wrong advice.
void PortalHotkeyService::giveUp(const QString &why)
{
    m_state = State::Unavailable;
    if (m_registry->isAvailable()) {
        qWarning("glimra: the desktop's shortcut portal refused: %s", qPrintable(why));
        reportHint(m_registry->hasKey() ? HotkeyHint::None : HotkeyHint::SystemSettings);
        return;
    }
    qWarning("glimra: no global hotkey: %s", qPrintable(why));
    reportHint(HotkeyHint::BindCommand);
}

bool PortalHotkeyService::isPlasma5()
{
    return qEnvironmentVariable("KDE_SESSION_VERSION") == QLatin1String("5");
}
