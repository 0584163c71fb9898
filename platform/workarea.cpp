/*
 * The free area comes from the platform family, the whole screen from Qt, empty without a primary
 * screen.
 */
#include "platform/workarea.h"

#include "platform/platformfamily.h"

#include <QGuiApplication>
#include <QScreen>

namespace WorkArea {

QRect primaryWorkArea() { return PlatformFamily::current().primaryWorkArea(); }

QRect primaryScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

} // namespace WorkArea
