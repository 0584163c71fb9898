#pragma once

// Memory kept between captures to make the next one fast (the overlay window, the grab's shared
// memory) is given back this long after the last capture: a minute, unless GLIMRA_KEEP_SECONDS
// names another whole number of seconds (the benchmark's after-idle rows use a short one).
namespace IdleMemory {

int keepMs();

// Calls drop on the application's thread once keepMs() has passed without another call naming the
// same drop: a burst of captures keeps the memory, a while without one gives it back. Safe from
// any thread; does nothing without an application.
void dropWhenIdle(void (*drop)());

// Hands the heap's free memory back to the system, once the kept memory has been let go: what a
// capture allocated otherwise stays with the process after it is freed.
void giveBack();

} // namespace IdleMemory
