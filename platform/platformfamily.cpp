#include "platform/platformfamily.h"

#include "platform/windowparts.h"

#include "platform/wayland/waylandfamily.h"
#include "platform/x11/x11family.h"

#include <QGuiApplication>

namespace {

struct FamilyChoice {
    const char *platformName;
    PlatformFamily &(*family)();
};

// Qt's platform plugin names and the family that serves each; a new family adds its line here. A
// name also covers its variants ("wayland-egl", "wayland-brcm", ...).
const FamilyChoice kFamilies[] = {
    {"xcb", &X11Family::instance},
    {"wayland", &WaylandFamily::instance},
};

bool names(const QString &platformName, const char *family)
{
    const QLatin1String name(family);
    return platformName == name ||
           (platformName.startsWith(name) && platformName.mid(name.size()).startsWith(u'-'));
}

} // namespace

PlatformFamily &PlatformFamily::current()
{
    const QString name = QGuiApplication::platformName();
    for (const FamilyChoice &choice : kFamilies) {
        if (names(name, choice.platformName))
            return choice.family();
    }
    // Any other plugin (offscreen, minimal, or no GUI application yet) gets the X11 family: without
    // an X connection its services say they are unavailable, the key table still translates, and
    // grabs go through QScreen.
    return X11Family::instance();
}

// None by default: a Wayland client does not know where its windows are, so the places its
// elements give cannot be put on the desktop. A family whose applications know overrides it.
std::unique_ptr<WindowParts> PlatformFamily::windowParts() { return nullptr; }
