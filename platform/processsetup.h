#pragma once

// What the session asks of the process before Qt starts its GUI.
namespace ProcessSetup {

// Call before the QApplication is made. Where the Wayland compositor draws the window frames
// itself, Qt's own frames are switched off: Qt would otherwise load the whole OpenGL driver with
// the first window it shows, only to learn whether it could draw frames (about 50 MiB of memory
// the program keeps for the rest of its run), and it never draws them there anyway. A choice the
// user made in QT_WAYLAND_DISABLE_WINDOWDECORATION stands.
void beforeApplication();

} // namespace ProcessSetup
