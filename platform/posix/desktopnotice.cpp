#include "platform/desktopnotice.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action of a click on the notification itself; it shows no button.
const QString kDefaultAction = QStringLiteral("default");
// Asked once, when the first notice is made: a desktop that does not answer in this time has none.
constexpr int kCapabilitiesMs = 1000;

QDBusMessage call(const QString &method, const QVariantList &arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    return message;
}

} // namespace

std::unique_ptr<DesktopNotice> DesktopNotice::create(const QString &appName,
                                                     const QString &desktopEntry)
{
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        call(QStringLiteral("GetCapabilities")), QDBus::Block, kCapabilitiesMs);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return nullptr;
    const bool markup =
        reply.arguments().value(0).toStringList().contains(QStringLiteral("body-markup"));
    return std::unique_ptr<DesktopNotice>(new DesktopNotice(appName, desktopEntry, markup));
}

DesktopNotice::DesktopNotice(const QString &appName, const QString &desktopEntry, bool markup)
    : m_appName(appName)
    , m_desktopEntry(desktopEntry)
    , m_markup(markup)
{
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface,
                                          QStringLiteral("ActionInvoked"), this,
                                          SLOT(actionInvoked(uint, QString)));
}

DesktopNotice::~DesktopNotice() { close(); }

// While the desktop has not answered the last call, the latest wish waits for the answer: a text
// to show or the close.
void DesktopNotice::show(const QString &summary, const QString &body)
{
    if (m_waiting) {
        m_closeWhenAnswered = false;
        m_next.emplace(summary, body);
    } else {
        notify(summary, body);
    }
}

void DesktopNotice::close()
{
    if (m_waiting) {
        m_next.reset();
        m_closeWhenAnswered = true;
    } else {
        closeNow();
    }
}

void DesktopNotice::closeNow()
{
    if (m_id == 0)
        return;
    QDBusConnection::sessionBus().asyncCall(call(QStringLiteral("CloseNotification"), {m_id}));
    m_id = 0;
}

void DesktopNotice::notify(const QString &summary, const QString &body)
{
    // Transient: a status line, not worth keeping in the desktop's list of notifications.
    const QVariantMap hints{{QStringLiteral("transient"), true},
                            {QStringLiteral("desktop-entry"), m_desktopEntry}};
    const QStringList actions{kDefaultAction, QString()};
    const QString text = m_markup ? body.toHtmlEscaped() : body;
    const QVariantList arguments{m_appName, m_id, QString(), summary, text, actions, hints, -1};
    auto *watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call(QStringLiteral("Notify"), arguments)), this);
    m_waiting = true;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &DesktopNotice::answered);
}

void DesktopNotice::answered(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    m_waiting = false;
    // A failed call leaves no notification up: the next text makes a new one.
    m_id = reply.isValid() ? reply.value() : 0;
    if (m_closeWhenAnswered) {
        m_closeWhenAnswered = false;
        closeNow();
    } else if (m_next) {
        const auto [summary, body] = *m_next;
        m_next.reset();
        notify(summary, body);
    }
}

void DesktopNotice::actionInvoked(uint id, const QString &action)
{
    if (id != 0 && id == m_id && action == kDefaultAction)
        emit clicked();
}
