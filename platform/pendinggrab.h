#pragma once

#include <QImage>
#include <QString>

// A screen grab asked of the display and not yet taken: what a family hands ScreenGrabber::Pending.
// Destroyed untaken, it lets the pixels go.
class PendingGrab {
public:
    virtual ~PendingGrab() = default;
    // Waits for the pixels; see ScreenGrabber::Pending::take().
    virtual QImage take() = 0;
    // After a take() that gave no image: why, in a few words for the popup; empty when the
    // desktop gave no reason.
    virtual QString failure() const { return {}; }
};
