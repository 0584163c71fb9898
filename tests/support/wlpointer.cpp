// A pointer for tests in a Wayland session, through the wlroots virtual-pointer protocol: reads
// commands from standard input, one a line, and answers each with "ok" once the compositor has
// handled it ("error" when the line made no sense).
//   extent W H   size of the desktop that positions are given in (default 1920 1080)
//   move X Y     puts the pointer at (X, Y) of the desktop
//   down / up    presses / releases the left button
// It keeps the pointer until its input ends.

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

namespace {

zwlr_virtual_pointer_manager_v1 *g_manager = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t)
{
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        g_manager = static_cast<zwlr_virtual_pointer_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

uint32_t now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return uint32_t(time.tv_sec * 1000 + time.tv_nsec / 1000000);
}

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wlpointer: no Wayland display\n");
        return 1;
    }
    const wl_registry_listener listener = {global, globalRemove};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!g_manager) {
        std::fprintf(stderr, "wlpointer: the compositor offers no virtual pointers\n");
        return 1;
    }
    zwlr_virtual_pointer_v1 *pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(g_manager, nullptr);
    wl_display_roundtrip(display);

    uint32_t width = 1920, height = 1080;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        bool ok = true;
        if (command == "extent") {
            ok = bool(words >> width >> height);
        } else if (command == "move") {
            uint32_t x = 0, y = 0;
            ok = bool(words >> x >> y);
            if (ok)
                zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), x, y, width, height);
        } else if (command == "down" || command == "up") {
            zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT,
                                           command == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                             : WL_POINTER_BUTTON_STATE_RELEASED);
        } else {
            ok = false;
        }
        if (ok && command != "extent")
            zwlr_virtual_pointer_v1_frame(pointer);
        ok = ok && wl_display_roundtrip(display) >= 0;
        std::cout << (ok ? "ok" : "error") << std::endl;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    zwlr_virtual_pointer_manager_v1_destroy(g_manager);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
