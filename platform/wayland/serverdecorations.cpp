/*
 * Opens a connection of its own, lets the compositor announce its globals and notes whether the
 * decoration manager is among them. A failed connection or round trip counts as not offered.
 */
#include "platform/wayland/serverdecorations.h"

#include <wayland-client.h>

#include <cstring>

namespace {

void global(void *data, wl_registry *, uint32_t, const char *interface, uint32_t)
{
    if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0)
        *static_cast<bool *>(data) = true;
}

void globalRemove(void *, wl_registry *, uint32_t) {}

} // namespace

namespace ServerDecorations {

bool offered()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display)
        return false;
    bool found = false;
    static const wl_registry_listener listener = {global, globalRemove};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &found);
    // Globals arrive as events, so found is settled only after this round trip has dispatched
    // them.
    const bool answered = wl_display_roundtrip(display) >= 0;
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return answered && found;
}

} // namespace ServerDecorations
