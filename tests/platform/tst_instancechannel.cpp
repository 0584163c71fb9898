/*
 * Tests the local socket through which one process hands a request to a listening one, with the
 * socket placed in a temporary runtime folder. The channel under test lives on the main thread and
 * answers from its event loop, while send, recv and waitpid block. Blocking calls that need an
 * answer therefore run on a worker thread while the main thread keeps processing events.
 * Well-behaved requests go through InstanceChannel::send; raw sockets play the stale, foreign,
 * silent and flooding peers.
 */
#include "platform/instancechannel.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kName = QStringLiteral("channeltest");
constexpr mode_t kOwnerOnly = 0700;

// send() blocks until the listener answers, and the listener answers from this thread's event loop.
InstanceChannel::Delivery sendWhileServing(const QByteArray &request, int timeoutMs = 3000)
{
    // The lambda may capture by reference because the future is finished before this function
    // returns.
    auto result = std::async(std::launch::async, [&] {
        return InstanceChannel::send(kName, request, timeoutMs);
    });
    // Alternates between waiting up to 5 ms for the worker and handling pending events. Without
    // the second part the listener would never answer and send could not report the request as
    // taken.
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

// Gives a connected descriptor that the caller must close, or -1 when the connection fails.
int connectedSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // Copies no terminating zero; the zeroed structure supplies it, so the path must be shorter
    // than sun_path.
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket file left behind as by a process that was killed.
void leaveStaleSocket(const QString &path)
{
    // bind creates the socket file and closing the descriptor does not remove it. The file stays
    // with nobody listening, and a connection to it is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::listen(fd, 1);
    ::close(fd);
}

// What a peer reads back after sending bytes: the server's answer until it hangs up.
QByteArray answerTo(int fd, const QByteArray &bytes)
{
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    // Written by the worker alone and read here only after the worker has finished, so it needs no
    // lock.
    QByteArray answer;
    // The loop ends when recv gives 0 because the server hung up, or a negative value on an error.
    // A server that never closed the connection would keep this helper waiting for good.
    auto result = std::async(std::launch::async, [fd, &answer] {
        char buffer[64];
        ssize_t n;
        while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, n);
    });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ::close(fd);
    return answer;
}

} // namespace

class TestInstanceChannel : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run. Some tests loosen its mode, which is why init sets it back
    // to owner only.
    QTemporaryDir m_runtime;
    QByteArray m_savedRuntime;

    QString socketFile() const { return m_runtime.filePath(kName + QStringLiteral(".socket")); }

private Q_SLOTS:
    void init()
    {
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), kOwnerOnly);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }

    void cleanup()
    {
        // Some tests leave a socket file behind, and the next one must start without it.
        QFile::remove(socketFile());
        qputenv("XDG_RUNTIME_DIR", m_savedRuntime);
    }

    void requestReachesTheListener()
    {
        // Nothing listens yet, so the call can run on this thread without an event loop turning.
        QCOMPARE(InstanceChannel::send(kName, "capture", 1000),
                 InstanceChannel::Delivery::NoListener);
        InstanceChannel channel(kName, nullptr);
        QVERIFY(channel.isListening());
        QCOMPARE(InstanceChannel::socketPath(kName), socketFile());
        QSignalSpy requests(&channel, &InstanceChannel::requested);
        QCOMPARE(sendWhileServing("capture"), InstanceChannel::Delivery::Taken);
        // A second delivery shows that the channel keeps listening after it has served a peer.
        QCOMPARE(sendWhileServing("capture"), InstanceChannel::Delivery::Taken);
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).at(0).toByteArray(), QByteArray("capture"));

        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(socketFile()).constData(), &info), 0);
        QVERIFY(S_ISSOCK(info.st_mode));
        // 077 selects the permission bits of group and others: a mode of 0700 gives 0, while 0755
        // would give 055.
        QCOMPARE(info.st_mode & 077, 0u);
    }

    void staleSocketIsReplaced()
    {
        leaveStaleSocket(socketFile());
        // The file exists but the connection is refused, and the sender must report that just like
        // a missing socket.
        QCOMPARE(InstanceChannel::send(kName, "capture", 1000),
                 InstanceChannel::Delivery::NoListener);
        {
            InstanceChannel channel(kName, nullptr);
            QVERIFY(channel.isListening());
            QCOMPARE(sendWhileServing("capture"), InstanceChannel::Delivery::Taken);
        }
        QVERIFY(!QFileInfo::exists(socketFile())); // closing removes it
    }

    void runtimeFolderOpenToOthersIsNotUsed()
    {
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0755);
        // With mode 0755 others can enter the runtime folder, so the path has to move elsewhere.
        // The checks below require the folder chosen instead to be closed to others and owned by
        // the effective user.
        const QString path = InstanceChannel::socketPath(kName);
        QVERIFY2(!path.startsWith(m_runtime.path()), qPrintable(path));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 077, 0u);
        QCOMPARE(info.st_uid, ::geteuid());
    }

    void socketOpenedToOthersIsNotTrusted()
    {
        InstanceChannel channel(kName, nullptr);
        QSignalSpy requests(&channel, &InstanceChannel::requested);
        ::chmod(QFile::encodeName(socketFile()).constData(), 0777);
        // The channel is listening, but it cannot answer while this call holds the thread.
        // NoListener therefore has to come from the sender's own look at the socket.
        QCOMPARE(InstanceChannel::send(kName, "capture", 1000),
                 InstanceChannel::Delivery::NoListener);
        // Lets the event loop turn, so that a request that did get through would show up in the
        // spy.
        QTest::qWait(50);
        QCOMPARE(requests.size(), 0);
    }

    void peerOfAnotherUserIsRefused()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as another user");
        InstanceChannel channel(kName, nullptr);
        QSignalSpy requests(&channel, &InstanceChannel::requested);
        // Opened wide on purpose: only the peer check stands in the way now.
        ::chmod(QFile::encodeName(m_runtime.path()).constData(), 0777);
        ::chmod(QFile::encodeName(socketFile()).constData(), 0777);
        const QByteArray path = QFile::encodeName(socketFile());
        const pid_t child = ::fork();
        // The child leaves through _exit, which skips the destructors and exit handlers it
        // inherited from the test process. Its code tells the outcome: 2 for a failed change of
        // user, 3 for no connection, 4 for an answer received, 0 for being refused.
        if (child == 0) {
            // The group goes first, because after setuid the process no longer has the right to
            // change it.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const int fd = connectedSocket(QString::fromLocal8Bit(path));
            if (fd < 0)
                ::_exit(3);
            ::send(fd, "capture\n", 8, MSG_NOSIGNAL);
            char buffer[8] = {};
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            ::_exit(n > 0 ? 4 : 0);
        }
        int status = 0;
        // waitpid would block the event loop, and the channel needs that loop to turn the child
        // away.
        auto waited = std::async(std::launch::async, [&] { ::waitpid(child, &status, 0); });
        while (waited.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QTest::qWait(50);
        QCOMPARE(requests.size(), 0);
    }

    void silentAndFloodingPeersAreDropped()
    {
        InstanceChannel channel(kName, nullptr);
        QSignalSpy requests(&channel, &InstanceChannel::requested);
        QElapsedTimer took;
        took.start();
        // "capt" has no closing newline, so the request stays incomplete. answerTo returns once
        // the channel hangs up, and the 5 second bound shows that it does not wait much longer for
        // the rest.
        QCOMPARE(answerTo(connectedSocket(socketFile()), "capt"), QByteArray());
        QVERIFY(took.elapsed() < 5000);
        // 200 bytes without a newline must also end in a hang-up, with no answer and no request.
        QCOMPARE(answerTo(connectedSocket(socketFile()), QByteArray(200, 'x')), QByteArray());
        QCOMPARE(requests.size(), 0);
        // Dropping bad peers must not stop the channel from serving a proper one.
        QCOMPARE(sendWhileServing("capture"), InstanceChannel::Delivery::Taken);
    }
};

QTEST_GUILESS_MAIN(TestInstanceChannel)
#include "tst_instancechannel.moc"
