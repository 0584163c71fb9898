#pragma once

#include <QRect>

// The primary screen as the desktop shell divides it, in widget coordinates.
namespace WorkArea {

// The part of the primary screen that panels and docks leave free; the whole screen when the
// desktop reserves nothing or does not say.
QRect primaryWorkArea();

// The whole primary screen.
QRect primaryScreen();

} // namespace WorkArea
