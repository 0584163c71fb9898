#pragma once

#include <QDBusConnection>

#include <functional>

// Tells xdg-desktop-portal (1.19 and later) which desktop entry this program is, through its host
// registry (org.freedesktop.host.portal.Registry): a program outside a sandbox is otherwise
// known by no id, and GNOME's GlobalShortcuts portal refuses such a program. The portal takes it
// once per bus connection and only before any other portal call on it: Qt itself may ask the portal
// for the desktop's settings on the shared session connection, so the named calls go through a
// connection of their own, and wait for the answer. A portal without the registry, or one that
// refuses, only leaves the program unnamed.
namespace HostRegistry {

// The session bus connection that the portal knows by the program's name.
QDBusConnection bus();

// Runs next once the portal has answered (at once when it already has); the first call asks.
void registerThen(std::function<void()> next);

// The portal went away: it forgets the name with the connection, so the next call asks again.
void forget();

} // namespace HostRegistry
