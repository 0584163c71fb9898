/*
 * Takes one picture of the desktop, asking on one thread and waiting on another. The constructor
 * queues the request to a long-lived portal thread; the answer is read there and stored in a
 * shared Outcome, while take() sleeps on its condition variable until the answer or the deadline.
 * The portal side holds its own reference to the Outcome, so a late answer still finds it alive
 * after the PortalScreenshot is gone.
 */
#include "platform/portal/portalscreenshot.h"

#include "platform/pngpicture.h"
#include "platform/portal/portalrequest.h"

#include <QDateTime>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <QUrl>

#include <condition_variable>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

const QString kInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
// A late answer is still awaited this long, to delete the file it names.
constexpr int kCleanUpMs = 60 * 1000;
constexpr int kDefaultTimeoutMs = 10 * 1000;

// The thread that talks to the portal, started on first use and kept.
QObject *portalThreadContext()
{
    // The static initialiser runs once even if two threads arrive together. The object lives on
    // the new thread, so a call invoked on it from elsewhere is queued to that thread's event
    // loop.
    static QObject *context = [] {
        auto *thread = new QThread;
        thread->setObjectName(QStringLiteral("glimra-portal"));
        thread->start();
        auto *object = new QObject;
        object->moveToThread(thread);
        return object;
    }();
    return context;
}

// Made for this request: a plain file of ours, written after the request began. A file the portal
// merely pointed at, which existed before, is the user's and stays.
bool madeForRequest(const QString &path, qint64 askedAtMs)
{
    // lstat looks at a symbolic link itself, which then fails the regular-file test, so a link is
    // left in place.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    const qint64 modifiedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    // Two seconds of slack allow for file times slightly behind the clock: for a request at 10000
    // ms, a file modified at 8500 counts as new (10500), one at 7900 does not (9900).
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid() && modifiedMs + 2000 >= askedAtMs;
}

// Tells a missing portal from one that refused. The test on the start of the text works because
// PortalRequest::called() puts the D-Bus error name before the message.
bool noPortal(const QString &detail)
{
    for (const char *name :
         {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.UnknownMethod",
          "org.freedesktop.DBus.Error.UnknownInterface", "org.freedesktop.DBus.Error.UnknownObject",
          "org.freedesktop.DBus.Error.NoServer"}) {
        if (detail.startsWith(QLatin1String(name)))
            return true;
    }
    return false;
}

} // namespace

// The mutex guards done, abandoned and the result fields. askedAtMs needs no lock: it is written
// before the request is queued and just read afterwards.
struct PortalScreenshot::Outcome {
    std::mutex mutex;
    std::condition_variable ready;
    bool done = false;
    bool abandoned = false;
    QImage image;
    Failure failure = Failure::None;
    QString detail;
    qint64 askedAtMs = 0;

    void finish(QImage picture, Failure why, const QString &text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
            image = std::move(picture);
            failure = why;
            detail = text;
        }
        // Notified after the lock is released, so the woken take() need not wait for the mutex
        // again.
        ready.notify_all();
    }

    bool isAbandoned()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return abandoned;
    }

    // On the portal thread: the answer, read (unless nobody waits any more) and cleaned up.
    void answered(uint code, const QVariantMap &results, PortalRequest::Trouble trouble,
                  const QString &text)
    {
        switch (trouble) {
        case PortalRequest::Trouble::None:
            break;
        case PortalRequest::Trouble::CallFailed:
            finish({}, noPortal(text) ? Failure::NoPortal : Failure::Refused, text);
            return;
        case PortalRequest::Trouble::Late:
            finish({}, Failure::Late, text);
            return;
        case PortalRequest::Trouble::Gone:
            finish({}, Failure::Gone, text);
            return;
        }
        if (code != 0) {
            finish({}, code == 1 ? Failure::Cancelled : Failure::Refused,
                   QStringLiteral("the portal answered %1").arg(code));
            return;
        }
        // A missing or non-file address gives an empty path, which skips both reading and removal
        // and ends as Unreadable.
        const QString path = QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile();
        QImage picture;
        if (!path.isEmpty() && !isAbandoned())
            picture = PngPicture::read(path);
        // Comes after the read, which needs the file, but does not depend on its success: an
        // unreadable or abandoned picture is removed too.
        if (!path.isEmpty() && madeForRequest(path, askedAtMs))
            QFile::remove(path);
        if (picture.isNull())
            finish({}, Failure::Unreadable, QStringLiteral("cannot read \"%1\"").arg(path));
        else
            finish(std::move(picture), Failure::None, {});
    }
};

PortalScreenshot::PortalScreenshot(int timeoutMs)
    : m_outcome(std::make_shared<Outcome>())
    , m_deadline(timeoutMs)
{
    // Taken before the request is queued, so that a file written for it is not older than this
    // time beyond the slack.
    m_outcome->askedAtMs = QDateTime::currentMSecsSinceEpoch();
    // The lambda holds this copy and not the object itself, which may be destroyed before the
    // portal answers.
    std::shared_ptr<Outcome> outcome = m_outcome;
    QMetaObject::invokeMethod(portalThreadContext(), [outcome] {
        // A connection of this thread's own: its messages arrive here, whatever the GUI does.
        const QString name = QStringLiteral("glimra-screenshot");
        const QDBusConnection bus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (!bus.isConnected()) {
            QDBusConnection::disconnectFromBus(name); // try afresh next time
            outcome->finish({}, Failure::NoPortal, QStringLiteral("no session bus"));
            return;
        }
        const QVariantMap options = {{QStringLiteral("interactive"), false}};
        // The request outlives the caller's patience: with a 10 second time-out, take() gives up
        // while this listens for 50 seconds more, so that answered() can still remove the file.
        PortalRequest::start(
            bus, kInterface, QStringLiteral("Screenshot"), {QString()}, options, kCleanUpMs,
            [outcome](uint code, const QVariantMap &results, PortalRequest::Trouble trouble,
                      const QString &text) { outcome->answered(code, results, trouble, text); });
    });
}

PortalScreenshot::~PortalScreenshot()
{
    std::lock_guard<std::mutex> lock(m_outcome->mutex);
    m_outcome->abandoned = true;
}

QImage PortalScreenshot::take()
{
    std::unique_lock<std::mutex> lock(m_outcome->mutex);
    // The deadline runs from construction: take() called 3 seconds into a 10 second time-out waits
    // at most 7. Past the deadline the wait is zero, but an answer already stored is still
    // returned.
    const bool answered = m_outcome->ready.wait_for(
        lock, std::chrono::milliseconds(qMax<qint64>(0, m_deadline.remainingTime())),
        [this] { return m_outcome->done; });
    m_outcome->abandoned = true;
    if (!answered) {
        m_failure = Failure::Late;
        m_detail = QStringLiteral("the portal did not answer in time");
        return {};
    }
    m_failure = m_outcome->failure;
    m_detail = m_outcome->detail;
    return std::exchange(m_outcome->image, QImage());
}

int PortalScreenshot::defaultTimeoutMs()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("GLIMRA_PORTAL_TIMEOUT_SECONDS", &ok);
    // An unset, non-numeric, zero or negative value falls back to the default; "30" gives 30000
    // ms.
    return ok && seconds > 0 ? seconds * 1000 : kDefaultTimeoutMs;
}
