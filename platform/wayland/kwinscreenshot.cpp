#include "platform/wayland/kwinscreenshot.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QVariantMap>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_unavailable{false};

// Answers that will not change while the program runs: no KWin, or KWin refuses this program.
bool isFinal(const QString &error)
{
    for (const char *name :
         {"org.freedesktop.DBus.Error.ServiceUnknown", "org.freedesktop.DBus.Error.UnknownObject",
          "org.freedesktop.DBus.Error.UnknownMethod", "org.freedesktop.DBus.Error.UnknownInterface",
          "org.freedesktop.DBus.Error.AccessDenied",
          "org.kde.KWin.ScreenShot2.Error.NoAuthorized"}) {
        if (error == QLatin1String(name))
            return true;
    }
    return false;
}

// Reads what KWin writes into the pipe while its answer is on the way; the answer says how much
// the picture holds. (The pending call keeps a copy of the write end, so the pipe does not end
// while it lives.)
bool readPicture(int fd, QDBusPendingCall &pending, QByteArray *data,
                 const QDeadlineTimer &deadline)
{
    char chunk[1 << 16];
    qsizetype expected = -1;
    while (expected < 0 || data->size() < expected) {
        if (expected < 0 && pending.isFinished()) {
            const QDBusPendingReply<QVariantMap> reply(pending);
            if (reply.isError())
                return false;
            expected = reply.value().value(QStringLiteral("stride")).toLongLong() *
                       reply.value().value(QStringLiteral("height")).toLongLong();
            continue;
        }
        if (deadline.hasExpired())
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 5);
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled <= 0)
            continue;
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return expected >= 0 && data->size() >= expected;
        data->append(chunk, got);
    }
    return true;
}

QImage imageFrom(const QByteArray &data, const QVariantMap &results, QString *detail)
{
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const qsizetype stride = results.value(QStringLiteral("stride")).toLongLong();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") || width <= 0 ||
        height <= 0 || stride < qsizetype(width) * 4 || data.size() < stride * height ||
        QImage::toPixelFormat(format).bitsPerPixel() != 32) {
        *detail = QStringLiteral("KWin sent a picture of an unknown kind");
        return {};
    }
    const QImage raw(reinterpret_cast<const uchar *>(data.constData()), width, height, stride,
                     format);
    // A desktop has no transparency: the converted image is opaque and owns its pixels.
    return raw.convertToFormat(QImage::Format_RGB32);
}

KWinScreenShot::Answer capture(int readFd, int writeFd, QDeadlineTimer deadline)
{
    KWinScreenShot::Answer answer;
    const QString name = QStringLiteral("glimra-kwin");
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(name);
        ::close(writeFd);
        ::close(readFd);
        answer.detail = QStringLiteral("no session bus");
        return answer;
    }
    QDBusPendingCall pending = [&] {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("/org/kde/KWin/ScreenShot2"),
            QStringLiteral("org.kde.KWin.ScreenShot2"), QStringLiteral("CaptureWorkspace"));
        const QVariantMap options = {{QStringLiteral("native-resolution"), true}};
        // The message carries its own copy of the write end: KWin's is then the only one left,
        // and the pipe ends when KWin has written the picture or dropped the request.
        call << options << QVariant::fromValue(QDBusUnixFileDescriptor(writeFd));
        ::close(writeFd);
        return bus.asyncCall(call, int(qMax<qint64>(1, deadline.remainingTime())));
    }();
    QByteArray data;
    const bool complete = readPicture(readFd, pending, &data, deadline);
    ::close(readFd);
    pending.waitForFinished();
    const QDBusPendingReply<QVariantMap> reply(pending);
    if (reply.isError()) {
        if (isFinal(reply.error().name()))
            g_unavailable = true;
        // No KWin on the bus (GNOME, say) is nothing to report.
        if (reply.error().type() != QDBusError::ServiceUnknown)
            answer.detail = reply.error().name() + QStringLiteral(": ") + reply.error().message();
        return answer;
    }
    if (!complete) {
        answer.detail = QStringLiteral("KWin did not send the whole picture in time");
        return answer;
    }
    answer.image = imageFrom(data, reply.value(), &answer.detail);
    return answer;
}

} // namespace

KWinScreenShot::KWinScreenShot(int timeoutMs)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        std::promise<Answer> failed;
        failed.set_value({QImage(), QStringLiteral("no pipe")});
        m_answer = failed.get_future();
        return;
    }
    std::packaged_task<Answer()> task(
        [readFd = fds[0], writeFd = fds[1], deadline = QDeadlineTimer(timeoutMs)] {
            return capture(readFd, writeFd, deadline);
        });
    m_answer = task.get_future();
    m_thread = std::thread(std::move(task));
}

KWinScreenShot::~KWinScreenShot()
{
    if (m_thread.joinable())
        m_thread.join();
}

QImage KWinScreenShot::take()
{
    Answer answer = m_answer.get();
    m_detail = answer.detail;
    return answer.image;
}

bool KWinScreenShot::worthAsking() { return !g_unavailable; }
