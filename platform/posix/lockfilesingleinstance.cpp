#include "platform/privatedirectory.h"
#include "platform/singleinstance.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// XDG_RUNTIME_DIR is private to the user's session by definition; elsewhere a private folder in the
// temporary directory stands in for it.
QString lockDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    return PrivateDirectory::inTemp(QStringLiteral("glimra"));
}

} // namespace

namespace SingleInstance {

bool acquire(const QString &name)
{
    const QString directory = lockDirectory();
    if (directory.isEmpty())
        return true;
    const QByteArray path =
        QFile::encodeName(directory + QLatin1Char('/') + name + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    // The lock lives with the open descriptor, which stays open until the process ends; the kernel
    // drops it then, however the process ended.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    const bool heldElsewhere = errno == EWOULDBLOCK;
    ::close(fd);
    return !heldElsewhere;
}

} // namespace SingleInstance
