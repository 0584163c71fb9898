/*
 * Forwards screen grabs to the current platform family: making a Pending issues the request,
 * take() collects the image and records why it failed, and grab() does both at once.
 */
#include "platform/screengrabber.h"

#include "platform/pendinggrab.h"
#include "platform/platformfamily.h"

namespace ScreenGrabber {

namespace {

QString g_lastFailure;

} // namespace

Pending::Pending(const QRect &rect, Method method)
    : m_grab(PlatformFamily::current().requestGrab(rect, method))
{
}

// Defined here because unique_ptr needs the complete PendingGrab type to delete it.
Pending::~Pending() = default;

QImage Pending::take()
{
    QImage image = m_grab->take();
    // A successful take clears the reason left by an earlier failure.
    g_lastFailure = image.isNull() ? m_grab->failure() : QString();
    return image;
}

QImage grab(const QRect &rect, Method method) { return Pending(rect, method).take(); }

QString lastFailure() { return g_lastFailure; }

Method lastMethod() { return PlatformFamily::current().lastGrabMethod(); }

void releaseMemory() { PlatformFamily::current().releaseGrabMemory(); }

} // namespace ScreenGrabber
