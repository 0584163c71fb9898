#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRgb>

#include <deque>
#include <memory>

class WaylandConnection;

// A few pixels of the screen as the compositor shows them, read through its screen copying: one
// copy of the rectangle around the points per frame, with the moment the compositor presented
// that frame.
class ScreenProbe {
public:
    struct Reading {
        QList<QRgb> colours;    // at the points, in their order
        double presentedMs = 0; // on the monotonic clock
    };

    ScreenProbe(WaylandConnection &connection, const QList<QPoint> &points);
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe &) = delete;
    ScreenProbe &operator=(const ScreenProbe &) = delete;

    // The next frame, which the compositor draws for the copy; false when the copy failed.
    bool read(Reading *reading, int timeoutMs = 3000);

    // Asks in advance for the next count frames that change anything on screen. Each request
    // makes the compositor draw a frame at once, and a frame drawn holds the next one back until
    // the output's next refresh: asked before anything is measured, none of those frames comes
    // between the measured program and the screen. Changes from before are let go first.
    bool watch(int count);
    bool isWatching() const { return !m_watching.empty(); }
    // The next of the frames that watch() asked for; false after timeoutMs, when the copy failed
    // or none is asked.
    bool nextChange(Reading *reading, int timeoutMs);
    // Lets the frames asked for and not yet come go.
    void stopWatching();

    struct Copy;

private:
    std::unique_ptr<Copy> request(bool onChange);
    bool finish(const Copy &copy, Reading *reading) const;

    WaylandConnection &m_connection;
    QList<QPoint> m_points;
    QRect m_box; // around the points
    std::deque<std::unique_ptr<Copy>> m_watching;
};
