/*
 * Makes a directory owner-only by trying to create it first and inspecting what stands there
 * afterwards, so a folder that already existed passes the same checks as a new one.
 */
#include "platform/privatedirectory.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateDirectory {

QString ensure(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info {};
    // lstat reports on a symbolic link itself, so a link to a directory fails the S_ISDIR test
    // below.
    if (::lstat(native.constData(), &info) != 0)
        return {};
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return {};
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0)
        return {};
    return path;
}

QString inTemp(const QString &prefix)
{
    return ensure(QDir::tempPath() + QLatin1Char('/') + prefix + QLatin1Char('-') +
                  QString::number(::geteuid()));
}

} // namespace PrivateDirectory
