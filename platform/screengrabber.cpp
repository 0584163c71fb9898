#include "platform/screengrabber.h"

#include "platform/pendinggrab.h"
#include "platform/platformfamily.h"

namespace ScreenGrabber {

Pending::Pending(const QRect &rect, Method method)
    : m_grab(PlatformFamily::current().requestGrab(rect, method))
{
}

Pending::~Pending() = default;

QImage Pending::take() { return m_grab->take(); }

QImage grab(const QRect &rect, Method method) { return Pending(rect, method).take(); }

Method lastMethod() { return PlatformFamily::current().lastGrabMethod(); }

void releaseMemory() { PlatformFamily::current().releaseGrabMemory(); }

} // namespace ScreenGrabber
