// Keys and a pointer for tests in a KWin session, through KWin's fake-input protocol (granted to
// executables that an installed desktop file names): reads commands from standard input, one a
// line, and answers each with "ok" once the compositor has handled it ("error" when the line made
// no sense).
//   move X Y              puts the pointer at (X, Y) of the desktop
//   down / up             presses / releases the left button
//   press K / release K   presses / releases the key of Linux input code K
// It keeps its devices until its input ends.

#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace {

org_kde_kwin_fake_input *g_input = nullptr;

void global(void *, wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        g_input = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

void globalRemove(void *, wl_registry *, uint32_t) {}

} // namespace

int main()
{
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "kdeinput: no Wayland display\n");
        return 1;
    }
    const wl_registry_listener listener = {global, globalRemove};
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, nullptr);
    wl_display_roundtrip(display);
    if (!g_input) {
        std::fprintf(stderr, "kdeinput: KWin offers this program no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(g_input, "Glimra tests", "drives the tests");
    wl_display_roundtrip(display);

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        bool ok = true;
        if (command == "move") {
            double x = 0, y = 0;
            ok = bool(words >> x >> y);
            if (ok)
                org_kde_kwin_fake_input_pointer_motion_absolute(g_input, wl_fixed_from_double(x),
                                                                wl_fixed_from_double(y));
        } else if (command == "down" || command == "up") {
            org_kde_kwin_fake_input_button(g_input, BTN_LEFT,
                                           command == "down" ? WL_POINTER_BUTTON_STATE_PRESSED
                                                             : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (command == "press" || command == "release") {
            uint32_t key = 0;
            ok = bool(words >> key);
            if (ok)
                org_kde_kwin_fake_input_keyboard_key(g_input, key, command == "press" ? 1 : 0);
        } else {
            ok = false;
        }
        ok = ok && wl_display_roundtrip(display) >= 0;
        std::cout << (ok ? "ok" : "error") << std::endl;
    }
    org_kde_kwin_fake_input_destroy(g_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
