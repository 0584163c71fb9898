#pragma once

#include <QImage>
#include <QString>

#include <future>
#include <thread>

// The whole desktop from KWin's own screenshot interface (org.kde.KWin.ScreenShot2): raw pixels
// through a pipe, no file and no PNG, about twice as fast as the Screenshot portal on KDE Plasma.
// KWin answers only programs that an installed desktop entry grants it
// (X-KDE-DBUS-Restricted-Interfaces); any other is refused, and the caller falls back to the
// portal. The request runs on a thread of its own from construction and never for longer than
// its time-out.
class KWinScreenShot {
public:
    explicit KWinScreenShot(int timeoutMs);
    ~KWinScreenShot();
    KWinScreenShot(const KWinScreenShot &) = delete;
    KWinScreenShot &operator=(const KWinScreenShot &) = delete;

    // The desktop in device pixels as an opaque Format_RGB32 image; null, with detail() set, when
    // KWin gave none (detail() empty: there is no KWin on the bus).
    QImage take();
    QString detail() const { return m_detail; }

    // False once KWin has said it is not there or will not answer this program: the grabs after
    // go straight to the portal.
    static bool worthAsking();

    struct Answer {
        QImage image;
        QString detail;
    };

private:
    std::future<Answer> m_answer;
    std::thread m_thread;
    QString m_detail;
};
