#pragma once

// GNOME Shell's Activities overview (open right after logging in, or after a press of the Super
// key): a window that maps while it is open shows as a small picture inside it, not over the
// screen. GNOME Shell lets any program of the session close it (its OverviewActive property).
namespace GnomeOverview {

// Closes the overview when GNOME Shell has it open; nothing elsewhere.
void leave();

} // namespace GnomeOverview
