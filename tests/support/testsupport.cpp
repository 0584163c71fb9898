#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QThread>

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
            run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), namePattern});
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
