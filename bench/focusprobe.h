#pragma once

// The moment a desktop that lends us no screen copy shows the overlay (scripts/bench desktops): a
// small window of our own holds the keyboard focus, and the compositor takes it away when it maps
// the overlay, which asks for the focus as it comes up. Prints "in MS" and "out MS" on standard
// output at each change, on the monotonic clock in milliseconds, until the process is ended.
namespace FocusProbe {

int run();

} // namespace FocusProbe
