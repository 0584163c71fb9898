#pragma once

#include "platform/pendinggrab.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class KWinScreenShot;
class PortalScreenshot;
class ScreencopyGrab;

// The screen grab of a Wayland session: the compositor's screen copying where it offers it, else
// KWin's own screenshot interface where KWin lets this program use it, the Screenshot portal
// otherwise (or where GLIMRA_SCREEN_GRAB=portal asks for it). Asking for the
// copy also asks sway for the focused window, which the overlay wants next: the compositor
// answers both while the caller builds its scene.
class WaylandGrabber : public PendingGrab {
public:
    explicit WaylandGrabber(const QRect &rect);
    ~WaylandGrabber() override;
    WaylandGrabber(const WaylandGrabber &) = delete;
    WaylandGrabber &operator=(const WaylandGrabber &) = delete;

    // What ScreenGrabber::Pending::take() gives; null with failure() set when no copy came.
    QImage take() override;
    QString failure() const override { return m_failure; }

private:
    QImage takeScreencopy();
    void askPortal();
    QImage takeKWin();
    QImage takePortal();
    // The rectangle cut out of a picture of the whole desktop.
    QImage cutOut(const QImage &desktop) const;

    QRect m_rect;
    std::unique_ptr<ScreencopyGrab> m_screencopy;
    std::unique_ptr<KWinScreenShot> m_kwin;
    std::unique_ptr<PortalScreenshot> m_portal;
    QString m_failure;
    // The desktop asked the user whether this program may take screenshots.
    bool m_userAsked = false;
};
