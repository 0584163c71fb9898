#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>
#include <vector>

// A copy of the desktop through the wlroots screen-copy protocol, one copy per output, asked of
// the compositor up front: it copies while the caller does other work, and take() waits for the
// copies and puts them together.
class ScreencopyGrab {
public:
    // rect is in the desktop's logical pixels; scale is the device pixels per logical pixel of the
    // image to make.
    ScreencopyGrab(const QRect &rect, qreal scale);
    ~ScreencopyGrab();
    ScreencopyGrab(const ScreencopyGrab &) = delete;
    ScreencopyGrab &operator=(const ScreencopyGrab &) = delete;

    // True when the compositor offers screen copying at all.
    static bool available();

    // The desktop inside rect as an opaque Format_RGB32 image of rect's size times the scale, its
    // devicePixelRatio set; black where no output is. Null when the copy failed: failure() says
    // why.
    QImage take();
    QString failure() const { return m_failure; }

    struct Frame;

private:
    bool waitForBuffers();
    QImage assemble();

    QRect m_rect;
    qreal m_scale = 1.0;
    QString m_failure;
    std::vector<std::unique_ptr<Frame>> m_frames;
};
