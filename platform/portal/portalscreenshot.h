#pragma once

#include <QDeadlineTimer>
#include <QImage>
#include <QString>

#include <memory>

// The whole desktop from the Screenshot desktop portal, asked without a dialog (GNOME, KDE, and
// wlroots desktops through their portal backend). The portal saves the picture in a file and
// names it; the file is read and, when it was made for this request, deleted, so that no copy of
// the screen stays behind. The conversation runs on a thread with a bus connection of its own:
// waiting for it blocks nothing that the program's own connection carries, and never for longer
// than the time-out.
class PortalScreenshot {
public:
    enum class Failure {
        None,
        NoPortal,   // the session bus has no Screenshot portal
        Refused,    // the portal or the user said no
        Cancelled,  // the portal answered "cancelled" (KDE's, when KWin gave it no picture)
        Late,       // no answer within the time-out
        Gone,       // the portal went away mid-request
        Unreadable, // the file it named could not be read
    };

    // Asks at once; take() waits for the answer at most timeoutMs after this.
    explicit PortalScreenshot(int timeoutMs);
    // An answer that comes after the caller gave up is still cleaned up.
    ~PortalScreenshot();
    PortalScreenshot(const PortalScreenshot &) = delete;
    PortalScreenshot &operator=(const PortalScreenshot &) = delete;

    // The picture in device pixels as an opaque Format_RGB32 image; null with failure() set when
    // none came.
    QImage take();
    Failure failure() const { return m_failure; }
    // What went wrong, in full, for standard error.
    QString detail() const { return m_detail; }

    // The time-out the program uses: GLIMRA_PORTAL_TIMEOUT_SECONDS, or 10 seconds.
    static int defaultTimeoutMs();

    struct Outcome;

private:
    std::shared_ptr<Outcome> m_outcome;
    QDeadlineTimer m_deadline;
    Failure m_failure = Failure::None;
    QString m_detail;
};
