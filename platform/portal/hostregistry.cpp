/*
 * Sends one Register call over a separately named bus connection and holds callbacks until it is
 * answered. registerThen() queues a callback and starts the call if none is running; the reply
 * handler passes its round to answered(), which releases the queue. forget() opens a new round and
 * asks again for whoever still waits. All of them share one Registry object without a lock, so
 * they belong on one thread.
 */
#include "platform/portal/hostregistry.h"

#include "platform/portal/portalrequest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <QVector>

#include <cstdio>
#include <utility>

namespace HostRegistry {

namespace {

// Starting the portal on demand can take a while.
constexpr int kAnswerMs = 10000;

enum class State { Unasked, Asking, Answered };

struct Registry {
    State state = State::Unasked;
    QVector<std::function<void()>> waiting;
    int round = 0; // an answer to a call before forget() is stale
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

void answered(int round)
{
    Registry &r = registry();
    // After forget() turns round 0 into 1, a late reply carrying 0 stops here and cannot mark the
    // new call as answered.
    if (round != r.round)
        return;
    // State and list are settled before the callbacks run: one that calls registerThen() again is
    // served at once and leaves the list being walked alone.
    r.state = State::Answered;
    const QVector<std::function<void()>> waiting = std::exchange(r.waiting, {});
    for (const auto &next : waiting)
        next();
}

} // namespace

QDBusConnection bus()
{
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("glimra-portal"));
}

void registerThen(std::function<void()> next)
{
    Registry &r = registry();
    if (r.state == State::Answered) {
        next();
        return;
    }
    r.waiting.append(std::move(next));
    if (r.state == State::Asking)
        return;
    r.state = State::Asking;
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalRequest::kService, PortalRequest::kPath,
        QStringLiteral("org.freedesktop.host.portal.Registry"), QStringLiteral("Register"));
    call << QStringLiteral(GLIMRA_APP_ID) << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(bus().asyncCall(call, kAnswerMs));
    const int round = r.round;
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher,
        [round](QDBusPendingCallWatcher *reply) {
            reply->deleteLater();
            const QDBusPendingReply<> result = *reply;
            // An older portal has no registry: nothing to tell it, and no harm.
            if (result.isError() && result.error().type() != QDBusError::UnknownInterface &&
                result.error().type() != QDBusError::UnknownMethod)
                std::fprintf(stderr, "glimra: the portal does not know the program: %s\n",
                             qPrintable(result.error().message()));
            // Reached after an error or a timeout too, so the waiting callbacks are released
            // whatever the answer.
            answered(round);
        });
}

void forget()
{
    Registry &r = registry();
    ++r.round;
    r.state = State::Unasked;
    // Whoever waited still gets an answer: the next call asks the new portal.
    if (!r.waiting.isEmpty()) {
        // Moved out first, as registerThen() appends to the same list. With three waiting, the
        // first sends the call and the other two only queue.
        const QVector<std::function<void()>> waiting = std::exchange(r.waiting, {});
        for (const auto &next : waiting)
            registerThen(next);
    }
}

} // namespace HostRegistry
