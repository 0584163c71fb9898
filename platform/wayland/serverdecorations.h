#pragma once

// Whether the Wayland compositor of this session draws window frames for its clients (it offers
// the xdg-decoration protocol, as KWin and sway do; GNOME does not). Asked on a connection of its
// own, made and closed here: one round trip.
namespace ServerDecorations {

bool offered();

} // namespace ServerDecorations
