#include "platform/atspi/atspiwindowparts.h"

#include "platform/screenscale.h"

#include <QCoreApplication>

#include <utility>

namespace {

// Past this the application's tree is taken for a loop.
constexpr int kMaxDepth = 64;

// Separators, splitter handles and borders (a side under 8 pixels) and icons and check boxes
// (under 24 x 24) are never what one captures; aiming at a toolbar would hit them all the time.
// The sizes are as the user sees them: device pixels divided by the screen's factor.
bool worthACapture(const QRectF &part)
{
    return qMin(part.width(), part.height()) >= 8 && part.width() * part.height() >= 24 * 24;
}

qint64 area(const QRect &rect) { return qint64(rect.width()) * rect.height(); }

// How well an application's frame (its client area, or with a shadow) matches a window's frame
// from the window manager: shared area over joint area.
double match(const QRect &frame, const QRect &window)
{
    const qint64 shared = area(frame & window);
    const qint64 joint = area(frame) + area(window) - shared;
    return joint > 0 ? double(shared) / double(joint) : 0;
}

} // namespace

AtSpiWindowParts::AtSpiWindowParts(std::optional<QDBusConnection> session)
    : m_bus(std::move(session))
{
}

void AtSpiWindowParts::ask(const QPoint &point, const QRectF &window)
{
    const QList<ScreenScale::Screen> screens = ScreenScale::screens();
    m_waiting = Question{ScreenScale::toDevice(QPointF(point), screens),
                         ScreenScale::toDevice(window, screens), point, window};
    next();
}

void AtSpiWindowParts::next()
{
    if (m_current || !m_waiting)
        return;
    m_current = std::exchange(m_waiting, std::nullopt);
    if (m_state == State::Closed)
        prepare();
    else if (m_state != State::Opening)
        look();
}

// Asking for the bus starts it where the desktop starts it on demand: only once a user snaps to
// parts, never at every capture.
void AtSpiWindowParts::prepare()
{
    m_state = State::Opening;
    m_bus.open([this](bool open) {
        if (!open) {
            m_state = State::Unavailable;
            look();
            return;
        }
        readFrames();
    });
}

// Every application's top-level frames with their places, all asked at once.
void AtSpiWindowParts::readFrames()
{
    ++m_callsOut;
    m_bus.children(AtSpiBus::registry(), [this](const QList<AtSpiObject> &applications) {
        for (const AtSpiObject &application : applications)
            readApplication(application);
        callDone();
    });
}

// The program's own windows (its overlay above all) are left out.
void AtSpiWindowParts::readApplication(const AtSpiObject &application)
{
    ++m_callsOut;
    m_bus.processId(application.service, [this, application](qint64 pid) {
        if (pid != QCoreApplication::applicationPid()) {
            ++m_callsOut;
            m_bus.children(application, [this](const QList<AtSpiObject> &frames) {
                for (const AtSpiObject &frame : frames) {
                    ++m_callsOut;
                    m_bus.extents(frame, [this, frame](std::optional<QRect> extents) {
                        if (extents && !extents->isEmpty())
                            m_frames.append(Frame{frame, *extents});
                        callDone();
                    });
                }
                callDone();
            });
        }
        callDone();
    });
}

void AtSpiWindowParts::callDone()
{
    if (--m_callsOut > 0)
        return;
    m_state = State::Open;
    look();
}

// The application's frame that is this window: under the point and, of those, the closest match
// to the window's frame. Nothing matches a window whose application is not on the bus.
std::optional<AtSpiObject> AtSpiWindowParts::frameFor(const Question &question) const
{
    std::optional<AtSpiObject> best;
    double bestMatch = 0.5;
    for (const Frame &frame : m_frames) {
        const double score = match(frame.extents, question.window);
        if (frame.extents.contains(question.point) && score > bestMatch) {
            best = frame.object;
            bestMatch = score;
        }
    }
    return best;
}

void AtSpiWindowParts::look()
{
    const std::optional<AtSpiObject> frame =
        m_state == State::Open ? frameFor(*m_current) : std::nullopt;
    if (!frame) {
        answer(std::nullopt);
        return;
    }
    m_frame = *frame;
    descend(m_frame, 0);
}

// Some toolkits answer with the deepest element at once, others with a child: down to where the
// answer is nothing.
void AtSpiWindowParts::descend(const AtSpiObject &element, int depth)
{
    m_bus.childAt(element, m_current->point, [this, element, depth](const AtSpiObject &child) {
        if (child.isNull() || child == element || depth == kMaxDepth)
            measure(element, 0);
        else
            descend(child, depth + 1);
    });
}

// The element's place, clipped to the window; one too small, or not under the point, gives way
// to its parent, and the frame itself to the window.
void AtSpiWindowParts::measure(const AtSpiObject &element, int depth)
{
    if (element.isNull() || element == m_frame || depth == kMaxDepth) {
        answer(std::nullopt);
        return;
    }
    m_bus.extents(element, [this, element, depth](std::optional<QRect> extents) {
        const QRect part = extents ? *extents & m_current->window : QRect();
        const QRectF logical = ScreenScale::toLogical(part);
        if (part.contains(m_current->point) && worthACapture(logical)) {
            answer(logical);
            return;
        }
        m_bus.parent(element,
                     [this, depth](const AtSpiObject &parent) { measure(parent, depth + 1); });
    });
}

// Nothing: the window as asked.
void AtSpiWindowParts::answer(const std::optional<QRectF> &part)
{
    const Question question = *std::exchange(m_current, std::nullopt);
    emit answered(question.askedPoint, question.askedWindow, part.value_or(question.askedWindow));
    next();
}
