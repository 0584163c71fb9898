#pragma once

#include <QString>

// One running copy per user session. The guard is held until the process ends, and the system
// releases it even when the process is killed.
namespace SingleInstance {

// Takes the session-wide guard called name. False when another live process holds it; true when it
// was taken or could not be checked at all (never refuse to start because of a broken guard).
bool acquire(const QString &name);

} // namespace SingleInstance
