/*
 * Copies a rectangle of the desktop through the compositor's wlr-screencopy protocol into shared
 * memory and hands it out as one image. The constructor requests a frame for each output that
 * meets the rectangle, waits until the buffers are described and starts the copies; take() then
 * waits for these to end and joins the results. Between the two, the compositor's events update
 * the Frame objects through their listener, while the display connection is dispatched. An early
 * failure is kept in m_failure, which makes take() return a null image.
 */
#include "platform/wayland/screencopygrab.h"

#include "platform/opaquepixels.h"
#include "platform/wayland/waylanddisplay.h"
#include "platform/wayland/waylandshmbuffer.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The compositor answers the buffer question at once; the copy itself waits for its next frame.
constexpr int kBufferMs = 1000;
constexpr int kCopyMs = 3000;

// Same memory layout as QImage::Format_RGB32 (wl_shm's enum names the bytes of a 32-bit word);
// the last two have red and blue swapped.
constexpr uint32_t kArgb8888 = WL_SHM_FORMAT_ARGB8888;
constexpr uint32_t kXrgb8888 = WL_SHM_FORMAT_XRGB8888;
constexpr uint32_t kAbgr8888 = WL_SHM_FORMAT_ABGR8888;
constexpr uint32_t kXbgr8888 = WL_SHM_FORMAT_XBGR8888;

bool knownFormat(uint32_t format)
{
    return format == kArgb8888 || format == kXrgb8888 || format == kAbgr8888 || format == kXbgr8888;
}

// Mirrors the rows of an image in place: cheaper than a mirrored copy of a whole screen.
void flipRows(unsigned char *data, int height, int stride)
{
    // One spare row is enough, as rows are swapped in pairs from the outside in: with height 5,
    // rows 0 and 4, then 1 and 3, while row 2 stays.
    std::vector<unsigned char> row(std::size_t(stride), 0);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        unsigned char *a = data + std::size_t(top) * stride;
        unsigned char *b = data + std::size_t(bottom) * stride;
        std::memcpy(row.data(), a, std::size_t(stride));
        std::memcpy(a, b, std::size_t(stride));
        std::memcpy(b, row.data(), std::size_t(stride));
    }
}

} // namespace

// The capture of one output, and the data pointer that its listener receives. It owns the protocol
// object and, until takeImage(), the shared memory.
struct ScreencopyGrab::Frame {
    enum class State { AwaitingBuffer, Copying, Ready, Failed };

    QRect logical; // the output's place in the desktop
    zwlr_screencopy_frame_v1 *frame = nullptr;
    State state = State::AwaitingBuffer;
    uint32_t format = 0;
    int width = 0;
    int height = 0;
    int stride = 0;
    bool yInverted = false;
    WaylandShmBuffer *memory = nullptr; // busy while this frame holds it

    ~Frame()
    {
        if (frame)
            zwlr_screencopy_frame_v1_destroy(frame);
        // Null once takeImage() has passed the memory to an image, which then releases it; this
        // covers frames that were dropped before that.
        if (memory)
            WaylandShmBuffer::release(memory);
    }

    bool settled() const { return state == State::Ready || state == State::Failed; }

    // The copy as an image over the shared memory, which the image then holds.
    QImage takeImage()
    {
        unsigned char *data = memory->data();
        // Counts pixels by stride, so padding at the row ends is included: a stride of 7680 and a
        // height of 1080 make 1920 * 1080 pixels. This needs a finished copy, and a second call
        // would find memory null.
        makeOpaque(data, std::size_t(stride / 4) * std::size_t(height));
        if (yInverted)
            flipRows(data, height, stride);
        const bool swapped = format == kAbgr8888 || format == kXbgr8888;
        QImage image(data, width, height, stride,
                     swapped ? QImage::Format_RGBX8888 : QImage::Format_RGB32,
                     &WaylandShmBuffer::release, std::exchange(memory, nullptr));
        // The conversion makes an image with pixels of its own, so the shared memory is released
        // when the local image goes; without it the returned image keeps the memory busy.
        return swapped ? image.convertToFormat(QImage::Format_RGB32) : image;
    }

    static Frame *of(void *data) { return static_cast<Frame *>(data); }

    static void buffer(void *data, zwlr_screencopy_frame_v1 *, uint32_t format, uint32_t width,
                       uint32_t height, uint32_t stride)
    {
        Frame *self = of(data);
        self->format = format;
        self->width = int(width);
        self->height = int(height);
        self->stride = int(stride);
    }

    static void flags(void *data, zwlr_screencopy_frame_v1 *, uint32_t flags)
    {
        of(data)->yInverted = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    }

    static void ready(void *data, zwlr_screencopy_frame_v1 *, uint32_t, uint32_t, uint32_t)
    {
        of(data)->state = State::Ready;
    }

    static void failed(void *data, zwlr_screencopy_frame_v1 *) { of(data)->state = State::Failed; }
};

namespace {

const zwlr_screencopy_frame_v1_listener kFrameListener = {
    &ScreencopyGrab::Frame::buffer, &ScreencopyGrab::Frame::flags, &ScreencopyGrab::Frame::ready,
    &ScreencopyGrab::Frame::failed};

const QString kNoCompositor = QStringLiteral("no Wayland compositor answers");
const QString kNoScreencopy = QStringLiteral("the compositor offers no screen copying");
const QString kNotCopied = QStringLiteral("the compositor did not copy the screen");

} // namespace

bool ScreencopyGrab::available()
{
    WaylandDisplay *display = WaylandDisplay::instance();
    return display && display->screencopy() && display->shm();
}

ScreencopyGrab::ScreencopyGrab(const QRect &rect, qreal scale)
    : m_rect(rect)
    , m_scale(scale)
{
    WaylandDisplay *display = WaylandDisplay::instance();
    if (!display) {
        m_failure = kNoCompositor;
        return;
    }
    if (!display->screencopy() || !display->shm()) {
        m_failure = kNoScreencopy;
        return;
    }
    if (!display->refreshOutputs(QDeadlineTimer(kBufferMs))) {
        m_failure = kNotCopied;
        return;
    }
    for (const auto &output : display->outputs()) {
        // Outputs that do not touch the rectangle are not captured, so their failure cannot spoil
        // the grab.
        if (!output->logical.intersects(rect))
            continue;
        auto frame = std::make_unique<Frame>();
        frame->logical = output->logical;
        // The 0 asks for a picture without the mouse pointer.
        frame->frame =
            zwlr_screencopy_manager_v1_capture_output(display->screencopy(), 0, output->output);
        // The listener keeps this raw pointer. The Frame lives on the heap, so its address holds
        // when m_frames grows and moves its unique_ptrs.
        zwlr_screencopy_frame_v1_add_listener(frame->frame, &kFrameListener, frame.get());
        m_frames.push_back(std::move(frame));
    }
    if (!waitForBuffers())
        m_failure = kNotCopied;
}

ScreencopyGrab::~ScreencopyGrab() = default;

// Each output's buffer is described first; the copies start once their memory is handed over.
bool ScreencopyGrab::waitForBuffers()
{
    WaylandDisplay *display = WaylandDisplay::instance();
    // The buffer event comes before any other, and a frame that failed sends no buffer.
    const bool described = display->dispatchUntil(
        [this] {
            return std::all_of(m_frames.begin(), m_frames.end(), [](const auto &frame) {
                // Width starts at 0, so a positive one shows that the buffer event has come.
                // Failed frames count as well, or the wait would run to its deadline for nothing.
                return frame->width > 0 || frame->state == Frame::State::Failed;
            });
        },
        QDeadlineTimer(kBufferMs));
    if (!described)
        return false;
    for (const auto &frame : m_frames) {
        // One output that failed or has a pixel layout takeImage() cannot read gives up the whole
        // grab, rather than leaving a hole in the picture.
        if (frame->state == Frame::State::Failed || !knownFormat(frame->format))
            return false;
        frame->memory = WaylandShmBuffer::acquire(display->shm(), frame->width, frame->height,
                                                  frame->stride, frame->format);
        if (!frame->memory)
            return false;
        zwlr_screencopy_frame_v1_copy(frame->frame, frame->memory->buffer());
        frame->state = Frame::State::Copying;
    }
    // Requests are only queued until they are flushed; sending them now lets the compositor copy
    // while the caller does other work before take().
    wl_display_flush(display->display());
    return true;
}

QImage ScreencopyGrab::take()
{
    if (!m_failure.isEmpty() || m_rect.isEmpty())
        return {};
    WaylandDisplay *display = WaylandDisplay::instance();
    // The time for the copies counts from this call, not from the constructor. A failed frame also
    // settles, so it ends its part of the wait; the test after it tells the two apart.
    const bool settled =
        display && display->dispatchUntil(
                       [this] {
                           return std::all_of(m_frames.begin(), m_frames.end(),
                                              [](const auto &frame) { return frame->settled(); });
                       },
                       QDeadlineTimer(kCopyMs));
    const bool copied =
        settled && std::all_of(m_frames.begin(), m_frames.end(), [](const auto &frame) {
            return frame->state == Frame::State::Ready;
        });
    if (!copied) {
        m_failure = kNotCopied;
        m_frames.clear();
        return {};
    }
    QImage image = assemble();
    m_frames.clear();
    // Set only after assemble(), which paints in device pixels; set earlier, it would make
    // QPainter scale the targets a second time.
    image.setDevicePixelRatio(m_scale);
    return image;
}

// One output that is exactly the rectangle is handed out as it came: no copy of its pixels.
// Otherwise each output's copy is painted at its place, scaled where its pixels are not the
// image's.
QImage ScreencopyGrab::assemble()
{
    // The size in device pixels: a rectangle of 1920 x 1080 at scale 1.5 gives 2880 x 1620.
    const QSize size(qRound(m_rect.width() * m_scale), qRound(m_rect.height() * m_scale));
    if (m_frames.size() == 1 && m_frames.front()->logical == m_rect &&
        QSize(m_frames.front()->width, m_frames.front()->height) == size)
        return m_frames.front()->takeImage();

    QImage image(size, QImage::Format_RGB32);
    // Parts of the rectangle that no output covers, as with monitors of unequal height, stay black
    // instead of holding uninitialised memory.
    image.fill(Qt::black);
    QPainter painter(&image);
    // The copies are opaque, so pixels are replaced and need no blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto &frame : m_frames) {
        // Moves the output from desktop to image coordinates, then scales it: an output at x 1920
        // in a rectangle that starts at x 1000 lands at 920 * 1.5 = 1380 for scale 1.5. Parts
        // outside the image are cut off by the painter.
        const QRectF target(QPointF(frame->logical.topLeft() - m_rect.topLeft()) * m_scale,
                            QSizeF(frame->logical.size()) * m_scale);
        painter.drawImage(target, frame->takeImage());
    }
    return image;
}
