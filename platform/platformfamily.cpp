#include "platform/platformfamily.h"

#include "platform/x11/x11family.h"

#include <QGuiApplication>

namespace {

struct FamilyChoice {
    const char *platformName;
    PlatformFamily &(*family)();
};

// Qt's platform plugin names and the family that serves each; a new family adds its line here.
const FamilyChoice kFamilies[] = {
    {"xcb", &X11Family::instance},
};

} // namespace

PlatformFamily &PlatformFamily::current()
{
    const QString name = QGuiApplication::platformName();
    for (const FamilyChoice &choice : kFamilies) {
        if (name == QLatin1String(choice.platformName))
            return choice.family();
    }
    // Any other plugin (offscreen, minimal, or no GUI application yet) gets the X11 family: without
    // an X connection its services say they are unavailable, the key table still translates, and
    // grabs go through QScreen.
    return X11Family::instance();
}
