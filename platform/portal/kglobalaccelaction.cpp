/*
 * Enters one action in the registry through a chain of asynchronous calls on the shared session
 * bus: doRegister, setShortcut, then getComponent, whose answer is the object path to hear presses
 * from. activate() starts the chain once, and finish() settles the state and answers everyone who
 * waited. From then on the bus signals drive pressed() and keyChanged(), which are emitted only
 * while the state is Active. deactivate() ends that for the rest of the object's life.
 */
#include "platform/portal/kglobalaccelaction.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.kde.kglobalaccel");
const QString kPath = QStringLiteral("/kglobalaccel");
const QString kInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString kComponentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
// "Set present" without "no autoloading": an action the registry knows keeps its key, and the
// empty key we pass counts only for a brand-new one.
constexpr uint kSetPresent = 2;
constexpr int kAnswerMs = 5000;
// Bounds the one blocking call, so a silent registry holds up the exit for a second at most.
constexpr int kGoodbyeMs = 1000;

QDBusMessage registryCall(const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    // Outside KDE a registry installed with KDE's libraries would be started for nothing.
    message.setAutoStartService(false);
    return message;
}

// Zero fills the unused places of a sequence: {0, 0} or an empty list means no key, {0, 65} means
// one.
bool anyKey(const QList<int> &keys)
{
    return std::any_of(keys.cbegin(), keys.cend(), [](int key) { return key != 0; });
}

} // namespace

// The order in m_actionId matters: the first two entries identify the action and are compared with
// incoming signals, the last two are the friendly names.
KGlobalAccelAction::KGlobalAccelAction(const QString &component, const QString &componentName,
                                       const QString &action, const QString &actionName,
                                       QObject *parent)
    : QObject(parent)
    , m_actionId({component, action, componentName, actionName})
{
    // QtDBus can marshal the key list in setShortcut, and read it from the reply, only once the
    // type is registered.
    qDBusRegisterMetaType<QList<int>>();
}

void KGlobalAccelAction::activate(std::function<void(bool available)> done)
{
    // Queued before the state is looked at, so finish() answers this caller whether the result is
    // already known or still on its way.
    m_waiting.append(std::move(done));
    if (m_state == State::Asking)
        return;
    if (m_state != State::Unknown) {
        finish(m_state == State::Active);
        return;
    }
    m_state = State::Asking;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        finish(false);
        return;
    }
    // Subscribed before the action exists: no change can slip between.
    bus.connect(kService, kPath, kInterface, QStringLiteral("yourShortcutsChanged"), this,
                SLOT(shortcutChanged(QDBusMessage)));
    // The reply is not looked at; sent first on the same connection, it reaches the registry ahead
    // of setShortcut.
    bus.asyncCall(registryCall(QStringLiteral("doRegister"), {m_actionId}));
    const QDBusMessage present =
        registryCall(QStringLiteral("setShortcut"),
                     {m_actionId, QVariant::fromValue(QList<int>()), kSetPresent});
    // The reply holds the keys now in force. With no registry running, autostart being off, it is
    // an error and the action ends up Unavailable.
    auto *set = new QDBusPendingCallWatcher(bus.asyncCall(present, kAnswerMs), this);
    connect(set, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QList<int>> keys = *call;
        if (keys.isError()) {
            finish(false);
            return;
        }
        m_hasKey = anyKey(keys.value());
        const QDBusMessage find =
            registryCall(QStringLiteral("getComponent"), {m_actionId.constFirst()});
        auto *found = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(find, kAnswerMs), this);
        connect(found, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher *answer) {
                    answer->deleteLater();
                    const QDBusPendingReply<QDBusObjectPath> path = *answer;
                    if (path.isError()) {
                        finish(false);
                        return;
                    }
                    // Subscribed before finish() makes the state Active, so presses are already
                    // being delivered when the callers hear of it.
                    listen(path.value().path());
                    finish(true);
                });
    });
}

void KGlobalAccelAction::listen(const QString &componentPath)
{
    QDBusConnection::sessionBus().connect(kService, componentPath, kComponentInterface,
                                          QStringLiteral("globalShortcutPressed"), this,
                                          SLOT(shortcutPressed(QString, QString, qlonglong)));
}

void KGlobalAccelAction::finish(bool available)
{
    m_state = available ? State::Active : State::Unavailable;
    if (!available)
        QDBusConnection::sessionBus().disconnect(kService, kPath, kInterface,
                                                 QStringLiteral("yourShortcutsChanged"), this,
                                                 SLOT(shortcutChanged(QDBusMessage)));
    // Taken out whole, so each callback is answered once. Posting them through the event loop
    // keeps done from running inside activate(), and drops it if this object is destroyed first.
    const QList<std::function<void(bool)>> waiting = std::exchange(m_waiting, {});
    for (const auto &done : waiting)
        QMetaObject::invokeMethod(
            this, [done, available] { done(available); }, Qt::QueuedConnection);
}

void KGlobalAccelAction::deactivate()
{
    if (m_state != State::Active)
        return;
    // Waits for the reply, as the event loop may be ending and could not deliver one later.
    QDBusConnection::sessionBus().call(registryCall(QStringLiteral("setInactive"), {m_actionId}),
                                       QDBus::Block, kGoodbyeMs);
    // Not Unknown: a later activate() answers false instead of registering again.
    m_state = State::Unavailable;
}

// yourShortcutsChanged(as actionId, a(ai) keys): each key a sequence of up to four combinations.
// (5.27 no longer sends the older yourShortcutGotChanged.)
void KGlobalAccelAction::shortcutChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    // The signature is checked first, which guarantees that both arguments exist before at() reads
    // them.
    if (message.signature() != QLatin1String("asa(ai)") ||
        arguments.at(0).toStringList().mid(0, 2) != m_actionId.mid(0, 2))
        return;
    const QDBusArgument sequences = arguments.at(1).value<QDBusArgument>();
    bool hasKey = false;
    sequences.beginArray();
    while (!sequences.atEnd()) {
        QList<int> combinations;
        sequences.beginStructure();
        sequences >> combinations;
        sequences.endStructure();
        // The loop reads on after a key is found, since endArray() belongs at the array's end. (0,
        // 0, 0, 0) followed by (65, 0, 0, 0) gives true.
        hasKey = hasKey || anyKey(combinations);
    }
    sequences.endArray();
    // Stored even while still Asking, when no signal is emitted; callers can read it through
    // hasKey().
    m_hasKey = hasKey;
    if (m_state == State::Active)
        emit keyChanged(m_hasKey);
}

void KGlobalAccelAction::shortcutPressed(const QString &component, const QString &action, qlonglong)
{
    // The component's signal covers all its actions, so both names must match.
    if (m_state == State::Active && component == m_actionId.at(0) && action == m_actionId.at(1))
        emit pressed();
}
