#pragma once

#include <QString>

// Starting a program when the user logs on. An entry has a name and starts one program, given by
// its full path, without arguments; each system keeps it its own way (an XDG autostart file on
// Linux desktops, a value of the per-user Run key on Windows).
namespace Autostart {

// The command line the entry starts; empty when there is no entry or the desktop was told to skip
// it.
QString command(const QString &name);

// Creates the entry or replaces it, so that it starts the program at programPath. False when it
// could not be written.
bool add(const QString &name, const QString &programPath);

// Removes the entry; true when there is none left.
bool remove(const QString &name);

} // namespace Autostart
