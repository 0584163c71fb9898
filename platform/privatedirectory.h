#pragma once

#include <QString>

// A directory that only the current user can enter, for files other users must neither read nor
// replace (staged captures, lock files).
namespace PrivateDirectory {

// Creates path with owner-only rights unless it exists, and checks that it is a real directory (no
// symbolic link) owned by this user and closed to others. Returns the path, or an empty text when
// it cannot be made safe.
QString ensure(const QString &path);

// ensure() on a folder named after the program and the user inside the system temporary directory.
QString inTemp(const QString &prefix);

} // namespace PrivateDirectory
