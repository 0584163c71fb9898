#include "platform/wayland/waylandgrabber.h"

#include "platform/wayland/screencopygrab.h"
#include "platform/wayland/swayfocus.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace {

// Short enough for the popup; the reason in full goes to standard error.
const QString kNothingToCaptureWith = QStringLiteral("Needs screencopy or portal");
const QString kCaptureFailed = QStringLiteral("Error: screen grab failed!");

} // namespace

WaylandGrabber::WaylandGrabber(const QRect &rect)
    : m_rect(rect)
{
    if (rect.isEmpty())
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
    if (ScreencopyGrab::available()) {
        m_screencopy = std::make_unique<ScreencopyGrab>(rect, scale);
        SwayFocus::askAhead();
        return;
    }
    m_failure = kNothingToCaptureWith;
    std::fprintf(stderr, "glimra: cannot capture the screen: the compositor offers no screen "
                         "copying (wlr-screencopy) and no Screenshot portal is running\n");
}

WaylandGrabber::~WaylandGrabber() = default;

QImage WaylandGrabber::take()
{
    if (!m_screencopy)
        return {};
    QImage image = m_screencopy->take();
    if (image.isNull()) {
        m_failure = kCaptureFailed;
        std::fprintf(stderr, "glimra: cannot capture the screen: %s\n",
                     qPrintable(m_screencopy->failure()));
    }
    m_screencopy.reset();
    return image;
}
