#include "platform/wayland/waylandgrabber.h"

#include "platform/portal/portalscreenshot.h"
#include "platform/portal/screenshotpermission.h"
#include "platform/wayland/kwinscreenshot.h"
#include "platform/wayland/screencopygrab.h"
#include "platform/wayland/swayfocus.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

namespace {

// Short enough for the popup; the reason in full goes to standard error.
const QString kNothingToCaptureWith = QStringLiteral("Needs screencopy or portal");
const QString kCaptureFailed = QStringLiteral("Error: screen grab failed!");
const QString kNotAllowed = QStringLiteral("Screenshots not allowed");
// The desktop's question to the user has no time limit of its own; after this long the answer
// is taken for no.
constexpr int kQuestionMs = 10 * 60 * 1000;

bool portalAskedFor()
{
    return qEnvironmentVariable("GLIMRA_SCREEN_GRAB") == QLatin1String("portal");
}

void explain(const QString &reason)
{
    std::fprintf(stderr, "glimra: cannot capture the screen: %s\n", qPrintable(reason));
}

} // namespace

WaylandGrabber::WaylandGrabber(const QRect &rect)
    : m_rect(rect)
{
    if (rect.isEmpty())
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    const qreal scale = screen ? screen->devicePixelRatio() : 1.0;
    if (!portalAskedFor() && ScreencopyGrab::available())
        m_screencopy = std::make_unique<ScreencopyGrab>(rect, scale);
    else if (!portalAskedFor() && KWinScreenShot::worthAsking())
        m_kwin = std::make_unique<KWinScreenShot>(PortalScreenshot::defaultTimeoutMs());
    else
        askPortal();
    SwayFocus::askAhead();
}

WaylandGrabber::~WaylandGrabber() = default;

QImage WaylandGrabber::take()
{
    if (m_screencopy)
        return takeScreencopy();
    if (m_kwin)
        return takeKWin();
    if (m_portal)
        return takePortal();
    return {};
}

QImage WaylandGrabber::takeScreencopy()
{
    QImage image = m_screencopy->take();
    if (image.isNull()) {
        m_failure = kCaptureFailed;
        explain(m_screencopy->failure());
    }
    m_screencopy.reset();
    return image;
}

// The portal's time limit, unless the desktop asks the user first: then the user's answer.
void WaylandGrabber::askPortal()
{
    m_userAsked = ScreenshotPermission::userWillBeAsked();
    m_portal = std::make_unique<PortalScreenshot>(
        m_userAsked ? kQuestionMs : PortalScreenshot::defaultTimeoutMs());
}

// Where KWin will not give the picture (it refuses programs that no desktop entry names, or runs
// no such interface), the portal is asked instead.
QImage WaylandGrabber::takeKWin()
{
    const QImage desktop = m_kwin->take();
    const QString detail = m_kwin->detail();
    m_kwin.reset();
    if (!desktop.isNull())
        return cutOut(desktop);
    if (!detail.isEmpty())
        std::fprintf(stderr, "glimra: KWin's screenshot failed (%s); asking the portal\n",
                     qPrintable(detail));
    askPortal();
    return takePortal();
}

// The portal pictures the whole desktop in device pixels; the rectangle is cut out of it.
QImage WaylandGrabber::takePortal()
{
    QImage desktop = m_portal->take();
    PortalScreenshot::Failure failure = m_portal->failure();
    // Unasked, KDE's backend answers "cancelled" now and then, when KWin handed it no picture
    // (seen while windows map): one more request.
    if (failure == PortalScreenshot::Failure::Cancelled && !m_userAsked) {
        askPortal();
        desktop = m_portal->take();
        failure = m_portal->failure();
    }
    const QString detail = m_portal->detail();
    m_portal.reset();
    if (desktop.isNull()) {
        const bool saidNo = failure == PortalScreenshot::Failure::Refused ||
                            failure == PortalScreenshot::Failure::Cancelled;
        m_failure = failure == PortalScreenshot::Failure::NoPortal ? kNothingToCaptureWith
                    : saidNo && m_userAsked                        ? kNotAllowed
                                                                   : kCaptureFailed;
        explain(failure == PortalScreenshot::Failure::NoPortal
                    ? QStringLiteral("the compositor offers no screen copying (wlr-screencopy) "
                                     "and no Screenshot portal is running")
                    : detail);
        return {};
    }
    return cutOut(desktop);
}

QImage WaylandGrabber::cutOut(const QImage &desktop) const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect virtualDesktop = screen ? screen->virtualGeometry() : m_rect;
    const qreal scale = qreal(desktop.width()) / qMax(1, virtualDesktop.width());
    const QRect pixels(((m_rect.topLeft() - virtualDesktop.topLeft()) * scale),
                       m_rect.size() * scale);
    QImage image = pixels == desktop.rect() ? desktop : desktop.copy(pixels);
    image.setDevicePixelRatio(scale);
    return image;
}
