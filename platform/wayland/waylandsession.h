#pragma once

// Whether this process shows its windows through a Wayland compositor (Qt's wayland platform),
// rather than an X server.
namespace WaylandSession {

bool active();

} // namespace WaylandSession
