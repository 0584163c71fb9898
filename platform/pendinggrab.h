#pragma once

#include <QImage>

// A screen grab asked of the display and not yet taken: what a family hands ScreenGrabber::Pending.
// Destroyed untaken, it lets the pixels go.
class PendingGrab {
public:
    virtual ~PendingGrab() = default;
    // Waits for the pixels; see ScreenGrabber::Pending::take().
    virtual QImage take() = 0;
};
