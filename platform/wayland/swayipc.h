#pragma once

#include <QByteArray>
#include <QDeadlineTimer>

#include <memory>

// One question to sway over its IPC socket (SWAYSOCK, i3's framing): asked at once, the answer
// read when the caller wants it, so sway works on it meanwhile.
class SwayIpc {
public:
    static constexpr quint32 kRunCommand = 0;
    static constexpr quint32 kGetTree = 4;

    // True when the session names sway's socket: sway is the compositor.
    static bool available();
    // Sends the message; null when there is no sway to ask.
    static std::unique_ptr<SwayIpc> ask(quint32 type, const QByteArray &payload = {});
    ~SwayIpc();
    SwayIpc(const SwayIpc &) = delete;
    SwayIpc &operator=(const SwayIpc &) = delete;

    // The answer's payload; empty when it did not come whole before the deadline.
    QByteArray reply(QDeadlineTimer deadline);

private:
    explicit SwayIpc(int fd)
        : m_fd(fd)
    {
    }
    bool read(char *data, qint64 size, QDeadlineTimer deadline);

    int m_fd = -1;
};
