/*
 * Asks the compositor through wlr-screencopy for the rectangle around a few points and turns a
 * finished copy into colours and a presentation time. request() starts a copy, the listener
 * callbacks move its state on as events are dispatched, and finish() picks out the pixels once the
 * state is Ready. read() goes through this for a single frame, while watch() queues requests in
 * m_watching and nextChange() takes them from the front, so watch() has to come first. The waits
 * go through the connection, because the callbacks need its dispatching to run.
 */
#include "bench/screenprobe.h"

#include "bench/waylandconnection.h"
#include "platform/wayland/waylandshmbuffer.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int kBufferMs = 1000;
// Longer than a frame at the lowest refresh a headless output has.
constexpr int kSettleMs = 50;
constexpr int kSettleRounds = 5;

} // namespace

// One capture from its request to its end. Its address is the listener's user data, so it has to
// stay where it was allocated for as long as the frame object exists; the queue therefore moves
// unique_ptrs and not copies.
struct ScreenProbe::Copy {
    enum class State { AwaitingBuffer, Copying, Ready, Failed };

    zwlr_screencopy_frame_v1 *frame = nullptr;
    State state = State::AwaitingBuffer;
    uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool yInverted = false;
    double presentedMs = 0;
    std::unique_ptr<WaylandShmBuffer> memory;

    // The body runs before the members are destroyed, so the frame is given up before the shared
    // memory that the compositor may still be writing to.
    ~Copy()
    {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
    }

    bool settled() const { return state == State::Ready || state == State::Failed; }

    static Copy *of(void *data) { return static_cast<Copy *>(data); }

    static void buffer(void *data, zwlr_screencopy_frame_v1 *, uint32_t format, uint32_t width,
                       uint32_t height, uint32_t stride)
    {
        Copy *self = of(data);
        self->format = format;
        self->width = int(width);
        self->height = int(height);
        self->stride = int(stride);
    }

    static void flags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags)
    {
        of(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    }

    static void ready(void *data, zwlr_screencopy_frame_v1 *, uint32_t secondsHigh,
                      uint32_t secondsLow, uint32_t nanoseconds)
    {
        Copy *self = of(data);
        // The protocol splits the 64-bit seconds into two 32-bit halves. High 0, low 12 and
        // 500000000 nanoseconds give 12 * 1000 + 500 = 12500 ms.
        const double seconds = double((uint64_t(secondsHigh) << 32) | secondsLow);
        self->presentedMs = seconds * 1e3 + nanoseconds / 1e6;
        self->state = State::Ready;
    }

    static void failed(void *data, zwlr_screencopy_frame_v1 *) { of(data)->state = State::Failed; }

    static void damage(void *, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t, uint32_t)
    {
    }
};

namespace {

// Initialised by position: the order has to be that of the events in the protocol.
const zwlr_screencopy_frame_v1_listener kListener = {
    &ScreenProbe::Copy::buffer, &ScreenProbe::Copy::flags, &ScreenProbe::Copy::ready,
    &ScreenProbe::Copy::failed, &ScreenProbe::Copy::damage};

QRect boxAround(const QList<QPoint> &points)
{
    // A null rectangle united with another gives the other, so the first point sets the start.
    // Points (10, 20) and (14, 25) give a box at (10, 20), 5 wide and 6 high.
    QRect box;
    for (const QPoint &point : points)
        box |= QRect(point, QSize(1, 1));
    return box;
}

} // namespace

ScreenProbe::ScreenProbe(WaylandConnection &connection, const QList<QPoint> &points)
    : m_connection(connection)
    , m_points(points)
    , m_box(boxAround(points))
{
}

// Defined here because destroying the queued unique_ptrs needs the complete Copy, which the header
// only declares.
ScreenProbe::~ScreenProbe() = default;

// Returns once the copy is under way, without waiting for its pixels; the caller waits for
// settled(). Null means that the compositor did not describe a buffer in time, refused, or named a
// format that finish() cannot read.
std::unique_ptr<ScreenProbe::Copy> ScreenProbe::request(bool onChange)
{
    auto copy = std::make_unique<Copy>();
    copy->frame = zwlr_screencopy_manager_v1_capture_output_region(
        m_connection.screencopy(), 0, m_connection.output(), m_box.x(), m_box.y(), m_box.width(),
        m_box.height());
    zwlr_screencopy_frame_v1_add_listener(copy->frame, &kListener, copy.get());
    const Copy *described = copy.get();
    // The compositor first says what buffer it wants, and memory can only be made to that size,
    // stride and format. A width above 0 shows that the description has arrived.
    if (!m_connection.dispatchUntil(
            [described] { return described->width > 0 || described->state == Copy::State::Failed; },
            kBufferMs) ||
        copy->state == Copy::State::Failed)
        return nullptr;
    // These formats take four bytes a pixel, which the offsets in finish() rely on.
    const bool known =
        copy->format == WL_SHM_FORMAT_ARGB8888 || copy->format == WL_SHM_FORMAT_XRGB8888 ||
        copy->format == WL_SHM_FORMAT_ABGR8888 || copy->format == WL_SHM_FORMAT_XBGR8888;
    if (known)
        copy->memory = WaylandShmBuffer::create(m_connection.shm(), copy->width, copy->height,
                                                copy->stride, copy->format);
    if (!copy->memory)
        return nullptr;
    // With damage, the compositor holds the copy back until something changes; the plain copy
    // takes the next frame.
    if (onChange)
        zwlr_screencopy_frame_v1_copy_with_damage(copy->frame, copy->memory->buffer());
    else
        zwlr_screencopy_frame_v1_copy(copy->frame, copy->memory->buffer());
    copy->state = Copy::State::Copying;
    // Requests wait in the client's buffer until flushed, and a watching caller may not dispatch
    // for a while.
    wl_display_flush(m_connection.display());
    return copy;
}

bool ScreenProbe::finish(const Copy &copy, Reading *reading) const
{
    if (copy.state != Copy::State::Ready)
        return false;
    const bool swapped =
        copy.format == WL_SHM_FORMAT_ABGR8888 || copy.format == WL_SHM_FORMAT_XBGR8888;
    reading->colours.clear();
    for (const QPoint &point : m_points) {
        int row = point.y() - m_box.y();
        // Inverted copies have the bottom row first: in a copy 6 high, row 1 is found at 6 - 1 - 1
        // = 4.
        if (copy.yInverted)
            row = copy.height - 1 - row;
        uint32_t word = 0;
        std::memcpy(&word, copy.memory->data() + row * copy.stride + (point.x() - m_box.x()) * 4,
                    sizeof word);
        // The top byte of the X formats carries no alpha, so it is made opaque for colours to
        // compare equal.
        const QRgb colour = 0xff000000u | word;
        reading->colours.append(swapped ? qRgb(qBlue(colour), qGreen(colour), qRed(colour))
                                        : colour);
    }
    reading->presentedMs = copy.presentedMs;
    return true;
}

bool ScreenProbe::read(Reading *reading, int timeoutMs)
{
    const std::unique_ptr<Copy> copy = request(false);
    return copy && m_connection.dispatchUntil([&copy] { return copy->settled(); }, timeoutMs) &&
           finish(*copy, reading);
}

// Fills the queue, lets events arrive and drops the copies that ended meanwhile. A round in which
// none ended means that the screen is still and the remaining requests wait for a future change;
// otherwise the queue is topped up and tried again.
bool ScreenProbe::watch(int count)
{
    for (int round = 0; round < kSettleRounds; ++round) {
        while (int(m_watching.size()) < count) {
            std::unique_ptr<Copy> copy = request(true);
            if (!copy)
                return false;
            m_watching.push_back(std::move(copy));
        }
        m_connection.settle(kSettleMs);
        const auto before = m_watching.size();
        // remove_if keeps the order of the rest, so the front stays the oldest request.
        m_watching.erase(std::remove_if(m_watching.begin(), m_watching.end(),
                                        [](const auto &copy) { return copy->settled(); }),
                         m_watching.end());
        if (m_watching.size() == before)
            return true;
    }
    return false; // the screen does not hold still
}

bool ScreenProbe::nextChange(Reading *reading, int timeoutMs)
{
    if (m_watching.empty())
        return false;
    // Taken out of the queue before the wait, so a copy that times out is dropped too and the next
    // call moves on to the following one.
    const std::unique_ptr<Copy> copy = std::move(m_watching.front());
    m_watching.pop_front();
    return m_connection.dispatchUntil([&copy] { return copy->settled(); }, timeoutMs) &&
           finish(*copy, reading);
}

void ScreenProbe::stopWatching()
{
    // Destroying the copies only queues the destroy requests; the flush sends them.
    m_watching.clear();
    wl_display_flush(m_connection.display());
}
