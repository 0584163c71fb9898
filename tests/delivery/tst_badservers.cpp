#include "core/settings.h"
#include "delivery/customserveruploader.h"
#include "delivery/notifier.h"
#include "support/scopedsettings.h"
#include "support/testsupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kFailed = QStringLiteral("Error: upload failed!");
const QString kCopied = QStringLiteral("Your link is copied to clipboard");
const QString kUnchanged = QStringLiteral("clipboard before the upload");
const QByteArray kLink = "http://127.0.0.1/glimra/pp0151226abcdef";

// Closes with a TCP reset rather than an orderly shutdown.
void reset(QTcpSocket *socket)
{
    const linger hard{1, 0};
    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket->abort();
}

// An upload server on 127.0.0.1 that misbehaves in the way it is told, per request path: it reads
// the request (or half of its body) and then answers, drips, resets or redirects.
class BadServer : public QObject {
public:
    explicit BadServer(QTcpServer *server)
        : m_server(server)
    {
        m_server->listen(QHostAddress::LocalHost, 0);
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_drip.setInterval(1000);
        connect(&m_drip, &QTimer::timeout, this, [this] {
            for (const QPointer<QTcpSocket> &socket : std::as_const(m_dripping)) {
                if (socket)
                    socket->write("x");
            }
        });
        m_drip.start();
    }

    ~BadServer() override { stopStreaming(); }

    QString url(const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(m_server->serverPort());
    }
    void setBehaviour(const QByteArray &behaviour) { m_behaviour = behaviour; }
    QList<QByteArray> requests() const { return m_requests; }
    void clearRequests()
    {
        stopStreaming();
        m_requests.clear();
        m_streamed = 0;
    }
    // Bytes of the body of a "chunked" answer that the client took, once the client has let go
    // of it (or has read nothing for five seconds).
    qint64 streamed()
    {
        stopStreaming();
        return m_streamed;
    }

private:
    void serve(QTcpSocket *socket)
    {
        QByteArray received = socket->property("received").toByteArray() + socket->readAll();
        socket->setProperty("received", received);
        const qsizetype headerEnd = received.indexOf("\r\n\r\n");
        if (headerEnd < 0 || socket->property("answered").toBool())
            return;
        const QByteArray head = received.left(headerEnd).toLower();
        const qsizetype lengthAt = head.indexOf("content-length:");
        const qint64 length =
            lengthAt < 0 ? 0
                         : head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15)
                               .trimmed()
                               .toLongLong();
        const qint64 bodyReceived = received.size() - headerEnd - 4;
        const QByteArray requestLine = received.left(received.indexOf("\r\n"));
        if (m_behaviour == "reset upload" && bodyReceived >= length / 2) {
            m_requests.append(requestLine);
            socket->setProperty("answered", true);
            reset(socket);
            return;
        }
        if (bodyReceived < length)
            return;
        m_requests.append(requestLine);
        socket->setProperty("answered", true);
        answer(socket, requestLine.startsWith("GET") ? QByteArray("link") : m_behaviour);
    }

    void answer(QTcpSocket *socket, const QByteArray &behaviour)
    {
        const auto send = [socket](const QByteArray &status, const QByteArray &body,
                                   const QByteArray &headers = {}) {
            socket->write("HTTP/1.1 " + status +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" +
                          headers + "Connection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        };
        if (behaviour == "link") {
            send("200 OK", kLink);
        } else if (behaviour == "50 MB") {
            send("200 OK", QByteArray(50 * 1024 * 1024, 'a'));
        } else if (behaviour == "binary") {
            send("200 OK", QByteArray("\x89PNG\r\n\x1a\n\x01\x02\xff\xfe", 12));
        } else if (behaviour == "redirect") {
            send("302 Found", {}, "Location: " + url().toUtf8() + "elsewhere\r\n");
        } else if (behaviour == "413") {
            send("413 Request Entity Too Large", "too large");
        } else if (behaviour == "500") {
            send("500 Internal Server Error", kLink);
        } else if (behaviour == "drip") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nh");
            m_dripping.append(socket);
        } else if (behaviour == "chunked") {
            socket->write("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
            socket->waitForBytesWritten();
            stream(socket);
        } else if (behaviour == "reset reply") {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + kLink);
            socket->flush();
            QTimer::singleShot(100, socket, [socket] { reset(socket); });
        }
    }

    // A body of 1 GiB in chunks, written as fast as the client reads it. A thread of its own writes
    // it, blocking on the socket: served from this thread's event loop, which the client's reply
    // shares, the server's writes could starve the reply's events and stand for a client that read
    // far more than it does with a real server.
    void stream(QTcpSocket *socket)
    {
        const int fd = ::dup(int(socket->socketDescriptor()));
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        const timeval patience{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        m_streamer = std::thread([this, fd] {
            constexpr qint64 kChunk = 64 * 1024;
            constexpr qint64 kBody = qint64(1) << 30;
            const QByteArray chunk = "10000\r\n" + QByteArray(kChunk, 'a') + "\r\n";
            while (m_streamed < kBody && ::send(fd, chunk.constData(), size_t(chunk.size()),
                                                MSG_NOSIGNAL) == chunk.size())
                m_streamed += kChunk;
            ::close(fd);
        });
    }

    void stopStreaming()
    {
        if (m_streamer.joinable())
            m_streamer.join();
    }

    std::atomic<qint64> m_streamed = 0;
    std::thread m_streamer;
    QTcpServer *m_server;
    QByteArray m_behaviour = "link";
    QList<QByteArray> m_requests;
    QList<QPointer<QTcpSocket>> m_dripping;
    QTimer m_drip;
};

// A self-signed certificate for 127.0.0.1, made with the openssl command; null when it is missing.
bool makeCertificate(const QString &folder, QSslCertificate *certificate, QSslKey *key)
{
    const QString keyFile = folder + QStringLiteral("/key.pem");
    const QString certificateFile = folder + QStringLiteral("/certificate.pem");
    int exitCode = -1;
    TestSupport::run(QStringLiteral("openssl"),
                     {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                      "/CN=127.0.0.1", "-keyout", keyFile, "-out", certificateFile},
                     &exitCode);
    QFile keyIn(keyFile);
    QFile certificateIn(certificateFile);
    if (exitCode != 0 || !keyIn.open(QIODevice::ReadOnly) ||
        !certificateIn.open(QIODevice::ReadOnly))
        return false;
    *key = QSslKey(keyIn.readAll(), QSsl::Rsa);
    *certificate = QSslCertificate(certificateIn.readAll());
    return !key->isNull() && !certificate->isNull();
}

QPixmap capture()
{
    QImage image(200, 120, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(10, 10, 80, 40, Qt::blue);
    return QPixmap::fromImage(image);
}

QString clipboardText() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

} // namespace

// Upload servers that misbehave: every upload ends in time with a failure in the popup (or the
// link), the clipboard as it was, nothing staged, and the next upload works.
class TestBadServers : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_tmp;
    QTcpServer m_plain;
    QSslServer m_tls;
    std::unique_ptr<BadServer> m_server;
    std::unique_ptr<BadServer> m_tlsServer;
    std::unique_ptr<TestSupport::ScopedSettings> m_settings;
    std::unique_ptr<Notifier> m_notifier;

    QString stagingDir() const
    {
        return m_tmp.path() + QStringLiteral("/glimra-%1").arg(::geteuid());
    }

    bool upload(const QString &serverUrl)
    {
        Settings::instance()->setCustomServerUrl(serverUrl);
        m_notifier->setMessage(QStringLiteral("Preparing..."));
        CustomServerUploader uploader;
        uploader.setStallTimeout(2000);
        return uploader.upload(capture());
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        m_server = std::make_unique<BadServer>(&m_plain);
        QSslCertificate certificate;
        QSslKey key;
        if (makeCertificate(m_tmp.path(), &certificate, &key)) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.setLocalCertificate(certificate);
            configuration.setPrivateKey(key);
            m_tls.setSslConfiguration(configuration);
            m_tlsServer = std::make_unique<BadServer>(&m_tls);
        }
    }

    void init()
    {
        m_settings = std::make_unique<TestSupport::ScopedSettings>();
        Settings::instance()->setCustomServerDirectLink(false);
        m_notifier = std::make_unique<Notifier>(nullptr);
        globalNotifier = m_notifier.get();
        m_notifier->show();
        QGuiApplication::clipboard()->setText(kUnchanged, QClipboard::Clipboard);
        QGuiApplication::clipboard()->setText(kUnchanged, QClipboard::Selection);
        m_server->clearRequests();
    }

    void cleanup()
    {
        m_notifier.reset();
        m_settings.reset();
    }

    void misbehaviours_data()
    {
        QTest::addColumn<QByteArray>("behaviour");
        QTest::newRow("50 MB reply") << QByteArray("50 MB");
        QTest::newRow("1 GB chunked reply") << QByteArray("chunked");
        QTest::newRow("binary reply") << QByteArray("binary");
        QTest::newRow("one byte a second") << QByteArray("drip");
        QTest::newRow("reset during the upload") << QByteArray("reset upload");
        QTest::newRow("reset during the reply") << QByteArray("reset reply");
        QTest::newRow("redirect") << QByteArray("redirect");
        QTest::newRow("HTTP 413") << QByteArray("413");
        QTest::newRow("HTTP 500 with a link") << QByteArray("500");
    }

    void misbehaviours()
    {
        QFETCH(QByteArray, behaviour);
        m_server->setBehaviour(behaviour);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!upload(m_server->url() + QStringLiteral("glimra/")));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_notifier->message(), kFailed);
        QCOMPARE(clipboardText(), kUnchanged);
        QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Selection), kUnchanged);
        QVERIFY(QDir(stagingDir()).isEmpty());
        // A reply without a length is refused once it passes the limit. What the client reads of it
        // is told, not checked: Qt 6.4 holds the reply to its read buffer only now and then, and at
        // other times its HTTP thread reads the aborted connection to its end (and throws it away).
        if (behaviour == "chunked")
            qInfo("The client read %lld bytes of the chunked reply", m_server->streamed());
        // The redirect is not followed: only the image was posted (Qt itself posts once more
        // after a reset), and nothing else was asked.
        QVERIFY(!m_server->requests().isEmpty());
        for (const QByteArray &request : m_server->requests())
            QVERIFY2(request.startsWith("POST /glimra/put.php "), request.constData());

        m_server->setBehaviour("link");
        QVERIFY(upload(m_server->url() + QStringLiteral("glimra/")));
        QCOMPARE(clipboardText(), QString::fromLatin1(kLink));
        QCOMPARE(m_notifier->message(), kCopied);
        QVERIFY(QDir(stagingDir()).isEmpty());
    }

    // A certificate that does not verify is a failure, never a silent upload.
    void untrustedCertificate()
    {
        if (!m_tlsServer)
            QSKIP("no openssl command to make a certificate");
        QVERIFY(!upload(m_tlsServer->url(QStringLiteral("https")) + QStringLiteral("glimra/")));
        QCOMPARE(m_notifier->message(), kFailed);
        QCOMPARE(clipboardText(), kUnchanged);
        QVERIFY(QDir(stagingDir()).isEmpty());
        QVERIFY(m_tlsServer->requests().isEmpty());
        m_server->setBehaviour("link");
        QVERIFY(upload(m_server->url() + QStringLiteral("glimra/")));
    }
};

QTEST_MAIN(TestBadServers)
#include "tst_badservers.moc"
