#pragma once

#include "platform/atspi/atspibus.h"
#include "platform/windowparts.h"

#include <QDBusConnection>

#include <functional>
#include <optional>

// The parts of windows from the accessibility bus, where applications give their elements' places
// in screen coordinates (X11), in device pixels. The applications' windows are read at the first
// question and kept for the capture; each question then finds the window's accessible frame, the
// deepest element under the point and, where that is too small to be worth a capture, the nearest
// ancestor that is not.
class AtSpiWindowParts : public WindowParts {
    Q_OBJECT

public:
    // session: as AtSpiBus's.
    explicit AtSpiWindowParts(std::optional<QDBusConnection> session = std::nullopt);

    void ask(const QPoint &point, const QRectF &window) override;

private:
    // In device pixels, and as asked.
    struct Question {
        QPoint point;
        QRect window;
        QPoint askedPoint;
        QRectF askedWindow;
    };
    struct Frame {
        AtSpiObject object;
        QRect extents;
    };

    void next();
    void prepare();
    void readFrames();
    void readApplication(const AtSpiObject &application);
    void callDone();
    std::optional<AtSpiObject> frameFor(const Question &question) const;
    void look();
    void descend(const AtSpiObject &element, int depth);
    void measure(const AtSpiObject &element, int depth);
    void answer(const std::optional<QRectF> &part);

    AtSpiBus m_bus;
    enum class State { Closed, Opening, Open, Unavailable } m_state = State::Closed;
    QList<Frame> m_frames;
    int m_callsOut = 0;
    std::optional<Question> m_current;
    std::optional<Question> m_waiting;
    AtSpiObject m_frame;
};
