#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <memory>

namespace TestSupport {

namespace {
const char *const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
}

ScopedHome::ScopedHome()
{
    for (const char *name : kHomeVariables)
        m_saved.append({name, qgetenv(name)});
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.cache")));
}

ScopedHome::~ScopedHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QString ScopedHome::settingsFile() const
{
    return m_dir.path() + QStringLiteral("/Application Data/Glimra/glimra.ini");
}

PhpServer::PhpServer()
{
    const QString web = m_root.path() + QStringLiteral("/www/glimra");
    QDir().mkpath(web);
    QDir().mkpath(m_root.path() + QStringLiteral("/control"));
    const QDir source(sourceDir() + QStringLiteral("/server/glimra"));
    for (const QString &name : source.entryList({QStringLiteral("*.php")}, QDir::Files))
        QFile::copy(source.filePath(name), web + QLatin1Char('/') + name);
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    m_port = probe.serverPort();
    probe.close();
    start();
}

PhpServer::~PhpServer()
{
    setReply({}); // lets a held request go before the server is stopped
    stop();
}

bool PhpServer::start()
{
    stop();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("GLIMRA_TEST_DIR"), m_root.path() + QStringLiteral("/control"));
    m_process.setProcessEnvironment(env);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(QStringLiteral("php"),
                    {QStringLiteral("-d"), QStringLiteral("upload_max_filesize=64M"),
                     QStringLiteral("-d"), QStringLiteral("post_max_size=80M"),
                     QStringLiteral("-S"), QStringLiteral("127.0.0.1:%1").arg(m_port),
                     QStringLiteral("-t"), m_root.path() + QStringLiteral("/www")});
    if (!m_process.waitForStarted())
        return false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void PhpServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished();
}

QString PhpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

void PhpServer::setReply(const QByteArray &reply)
{
    QFile file(m_root.path() + QStringLiteral("/control/reply"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reply);
}

QList<QJsonObject> PhpServer::requests() const
{
    QList<QJsonObject> result;
    QFile file(m_root.path() + QStringLiteral("/control/requests.log"));
    if (!file.open(QIODevice::ReadOnly))
        return result;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            result.append(QJsonDocument::fromJson(line).object());
    }
    return result;
}

void PhpServer::clearRequests()
{
    QFile::remove(m_root.path() + QStringLiteral("/control/requests.log"));
}

QString PhpServer::storedFile(const QString &stored) const
{
    return m_root.path() + QStringLiteral("/www/glimra/upload/") + stored;
}

QByteArray httpGet(const QString &url)
{
    QNetworkAccessManager manager;
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(url))));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QByteArray runWithEvents(const QString &program, const QStringList &arguments, int *exitCode,
                         int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    QDeadlineTimer deadline(timeoutMs);
    while (process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(5);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool xdotool(const QStringList &arguments)
{
    int code = -1;
    run(QStringLiteral("xdotool"), arguments, &code);
    return code == 0;
}

QString waitForWindow(const QString &namePattern, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArray out =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), namePattern});
        const QString first = QString::fromLatin1(out).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.isEmpty())
            return first;
        QThread::msleep(50);
    }
    return {};
}

QString glimraBinary() { return QStringLiteral(GLIMRA_BINARY); }

QString sourceDir() { return QStringLiteral(GLIMRA_SOURCE_DIR); }

} // namespace TestSupport
