#include "platform/wayland/kwinscreenshot.h"

#include "platform/largebuffer.h"
#include "platform/opaquepixels.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QDeadlineTimer>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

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

// The picture's bytes as they come through the pipe: the first into a small buffer, the rest,
// once KWin's answer has said how many there are, straight into memory mapped whole for them.
class PipeBytes {
public:
    ~PipeBytes()
    {
        if (m_buffer)
            LargeBuffer::release(m_buffer);
    }

    bool sized() const { return m_buffer != nullptr; }
    bool complete() const { return m_buffer && m_got >= m_expected; }

    // The size that KWin's answer gives, never 0; false when there is no memory for it.
    bool expect(std::size_t size)
    {
        m_buffer = LargeBuffer::create(size);
        if (!m_buffer)
            return false;
        m_expected = size;
        m_got = std::min(size, std::size_t(m_early.size()));
        std::memcpy(m_buffer->data(), m_early.constData(), m_got);
        m_early.clear();
        return true;
    }

    // One read; false at the end of the pipe or on an error.
    bool readFrom(int fd)
    {
        char chunk[1 << 16];
        const ssize_t got = m_buffer ? ::read(fd, m_buffer->data() + m_got, m_expected - m_got)
                                     : ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            return true;
        if (got <= 0)
            return false;
        if (m_buffer)
            m_got += std::size_t(got);
        else
            m_early.append(chunk, got);
        return true;
    }

    // Hands the memory over; null before expect().
    LargeBuffer *take() { return std::exchange(m_buffer, nullptr); }

private:
    QByteArray m_early;
    LargeBuffer *m_buffer = nullptr;
    std::size_t m_expected = 0;
    std::size_t m_got = 0;
};

// Reads what KWin writes into the pipe while its answer is on the way; the answer says how much
// the picture holds. (The pending call keeps a copy of the write end, so the pipe does not end
// while it lives.)
bool readPicture(int fd, QDBusPendingCall &pending, PipeBytes *bytes,
                 const QDeadlineTimer &deadline)
{
    while (!bytes->complete()) {
        if (!bytes->sized() && pending.isFinished()) {
            const QDBusPendingReply<QVariantMap> reply(pending);
            if (reply.isError())
                return false;
            const qint64 size = reply.value().value(QStringLiteral("stride")).toLongLong() *
                                reply.value().value(QStringLiteral("height")).toLongLong();
            if (size <= 0 || !bytes->expect(std::size_t(size)))
                return false;
            continue;
        }
        if (deadline.hasExpired())
            return false;
        pollfd ready{fd, POLLIN, 0};
        const int polled = ::poll(&ready, 1, 5);
        if (polled < 0 && errno != EINTR)
            return false;
        if (polled > 0 && !bytes->readFrom(fd))
            return bytes->complete();
    }
    return true;
}

bool isOpaque(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        if (!allOpaque(image.constScanLine(y), std::size_t(image.width())))
            return false;
    }
    return true;
}

// The pixels KWin sent, as an opaque Format_RGB32 image. Pixels laid out as Qt's own 32-bit
// formats stay where the pipe put them; others are converted.
QImage imageFrom(LargeBuffer *buffer, const QVariantMap &results, QString *detail)
{
    const int width = results.value(QStringLiteral("width")).toInt();
    const int height = results.value(QStringLiteral("height")).toInt();
    const qsizetype stride = results.value(QStringLiteral("stride")).toLongLong();
    const auto format = QImage::Format(results.value(QStringLiteral("format")).toInt());
    if (results.value(QStringLiteral("type")).toString() != QLatin1String("raw") || width <= 0 ||
        height <= 0 || stride < qsizetype(width) * 4 ||
        QImage::toPixelFormat(format).bitsPerPixel() != 32) {
        LargeBuffer::release(buffer);
        *detail = QStringLiteral("KWin sent a picture of an unknown kind");
        return {};
    }
    QImage image(buffer->data(), width, height, stride, format, LargeBuffer::release, buffer);
    const bool inPlace = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                         format == QImage::Format_ARGB32_Premultiplied;
    if (!inPlace)
        return image.convertToFormat(QImage::Format_RGB32);
    // A desktop has no transparency: its pixels are already opaque, and only the format changes.
    if (format == QImage::Format_RGB32 || isOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    else
        image.convertTo(QImage::Format_RGB32);
    return image;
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
    PipeBytes bytes;
    const bool complete = readPicture(readFd, pending, &bytes, deadline);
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
    answer.image = imageFrom(bytes.take(), reply.value(), &answer.detail);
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
