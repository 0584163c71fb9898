#pragma once

#include "platform/screengrabber.h"

#include <memory>

class PendingGrab;

// The desktop's pixels read from the X root window: shared memory, then GetImage, then QScreen.
namespace X11ScreenGrabber {

std::unique_ptr<PendingGrab> request(const QRect &rect, ScreenGrabber::Method method);
ScreenGrabber::Method lastMethod();
void releaseMemory();

} // namespace X11ScreenGrabber
