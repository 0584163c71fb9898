#include "platform/x11/x11screengrabber.h"

#include "platform/largebuffer.h"
#include "platform/opaquepixels.h"
#include "platform/pendinggrab.h"
#include "platform/x11/x11connection.h"
#include "platform/x11/x11shmsegment.h"
#include "platform/x11/x11striprequest.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSysInfo>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

namespace X11ScreenGrabber {

using ScreenGrabber::Method;

namespace {

Method g_lastMethod = Method::Fastest;

// True when the root's pixels arrive as Format_RGB32 lays them out: depth 24 in 32 bits, blue in
// the lowest byte, the server's byte order the same as ours.
bool rootIsRgb32(xcb_connection_t *conn)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if ((setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != littleEndian)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(setup).data;
    if (!screen || screen->root_depth != 24)
        return false;
    bool formatFits = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
        if (it.data->depth == 24)
            formatFits = it.data->bits_per_pixel == 32 && it.data->scanline_pad == 32;
    if (!formatFits)
        return false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t *visual = visuals.data;
            if (visual->visual_id == screen->root_visual)
                return visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                       visual->blue_mask == 0xff;
        }
    }
    return false;
}

// A shared-memory GetImage on its way: the server fills the segment while we go on.
struct SharedRequest {
    X11ShmSegment *segment = nullptr;
    xcb_shm_get_image_cookie_t cookie{};
    QRect rect;
};

// A shared-memory GetImage into a segment that fits, a new one unless keptOnly.
std::optional<SharedRequest> askShared(xcb_connection_t *conn, const QRect &rect,
                                       bool keptOnly = false)
{
    const std::size_t pixels = std::size_t(rect.width()) * std::size_t(rect.height());
    X11ShmSegment *segment = keptOnly ? X11ShmSegment::acquireKept(conn, pixels * 4)
                                      : X11ShmSegment::acquire(conn, pixels * 4);
    if (!segment)
        return std::nullopt;
    const auto cookie =
        xcb_shm_get_image(conn, X11Connection::rootWindow(), int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, segment->id(), 0);
    xcb_flush(conn);
    return SharedRequest{segment, cookie, rect};
}

// Waits until the server has filled the segment; true when it holds the whole rectangle.
bool awaitShared(xcb_connection_t *conn, const SharedRequest &request, bool *outside)
{
    const std::size_t bytes = std::size_t(request.rect.width()) * request.rect.height() * 4;
    xcb_generic_error_t *error = nullptr;
    xcb_shm_get_image_reply_t *reply = xcb_shm_get_image_reply(conn, request.cookie, &error);
    const bool ok = reply && reply->size >= bytes;
    std::free(reply);
    if (error)
        *outside = error->error_code == XCB_MATCH;
    std::free(error);
    return ok;
}

QImage receiveShared(xcb_connection_t *conn, const SharedRequest &request, bool *outside)
{
    const QRect &rect = request.rect;
    X11ShmSegment *segment = request.segment;
    if (!awaitShared(conn, request, outside)) {
        X11ShmSegment::release(segment);
        return {};
    }
    makeOpaque(segment->data(), std::size_t(rect.width()) * rect.height());
    return QImage(segment->data(), rect.width(), rect.height(), rect.width() * 4,
                  QImage::Format_RGB32, &X11ShmSegment::release, segment);
}

// Readies shared memory for the next grab of rect, after one that found none kept: the server
// touches each page of a new segment once, a fault apiece, now that nobody waits for it rather
// than in the next capture. The segment then goes a keep time later like any other.
void shareNext(const QRect &rect)
{
    xcb_connection_t *conn = X11Connection::connection();
    const std::size_t bytes = std::size_t(rect.width()) * std::size_t(rect.height()) * 4;
    if (!conn || X11ShmSegment::keeps(conn, bytes))
        return;
    if (std::optional<SharedRequest> fresh = askShared(conn, rect)) {
        xcb_discard_reply(conn, fresh->cookie.sequence);
        X11ShmSegment::release(fresh->segment);
    }
}

// The pixels of a grab over the connection, and whether letting them go readies shared memory.
struct PlainPixels {
    LargeBuffer *buffer;
    QRect rect;
    bool sharesNext;
};

void releasePlain(void *info)
{
    auto *pixels = static_cast<PlainPixels *>(info);
    LargeBuffer::release(pixels->buffer);
    if (QCoreApplication *app = QCoreApplication::instance(); app && pixels->sharesNext)
        QMetaObject::invokeMethod(
            app, [rect = pixels->rect] { shareNext(rect); }, Qt::QueuedConnection);
    delete pixels;
}

QImage receivePlain(X11StripRequest &request, const QRect &rect, bool sharesNext, bool *outside)
{
    LargeBuffer *buffer = request.take(outside);
    if (!buffer)
        return {};
    makeOpaque(buffer->data(), std::size_t(rect.width()) * rect.height());
    return QImage(buffer->data(), rect.width(), rect.height(), rect.width() * 4,
                  QImage::Format_RGB32, &releasePlain, new PlainPixels{buffer, rect, sharesNext});
}

QImage grabWithQt(const QRect &rect)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QPixmap pixmap = screen->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height());
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

QRect rootRect(xcb_connection_t *conn)
{
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(conn, xcb_get_geometry(conn, X11Connection::rootWindow()), nullptr);
    if (!geometry)
        return {};
    const QRect root(0, 0, geometry->width, geometry->height);
    std::free(geometry);
    return root;
}

// The pixels of one rectangle, asked of the server at once and taken later:
// - Fastest: into the kept shared segment if there is one; else over the connection, which costs
//   the server no fault on new memory, and shared memory is readied once the image is let go;
// - SharedMemory: into a shared segment, a new one if none is kept;
// - GetImage: over the connection.
// What fails falls back to the methods after it; a rectangle reaching off the root is grabbed as
// its part on the root, padded with black.
class DevicePixels {
public:
    DevicePixels(xcb_connection_t *conn, const QRect &rect, Method method);
    ~DevicePixels();
    DevicePixels(const DevicePixels &) = delete;
    DevicePixels &operator=(const DevicePixels &) = delete;

    QImage take();

private:
    QImage takeClipped();

    xcb_connection_t *m_conn;
    QRect m_rect;
    Method m_method;
    std::optional<SharedRequest> m_shared;
    std::unique_ptr<X11StripRequest> m_plain;
};

DevicePixels::DevicePixels(xcb_connection_t *conn, const QRect &rect, Method method)
    : m_conn(conn)
    , m_rect(rect)
    , m_method(method)
{
    if (method == Method::Fastest || method == Method::SharedMemory)
        m_shared = askShared(conn, rect, method == Method::Fastest);
    if (!m_shared)
        m_plain = std::make_unique<X11StripRequest>(rect);
}

// A segment is free again only once the server has filled it; the pixels are not wanted.
DevicePixels::~DevicePixels()
{
    if (!m_shared)
        return;
    bool outside = false;
    awaitShared(m_conn, *m_shared, &outside);
    X11ShmSegment::release(m_shared->segment);
}

QImage DevicePixels::take()
{
    bool outside = false;
    if (m_shared) {
        QImage image = receiveShared(m_conn, *std::exchange(m_shared, std::nullopt), &outside);
        g_lastMethod = Method::SharedMemory;
        if (!image.isNull())
            return image;
        if (!outside)
            m_plain = std::make_unique<X11StripRequest>(m_rect);
    }
    if (m_plain) {
        QImage image = receivePlain(*m_plain, m_rect, m_method == Method::Fastest, &outside);
        m_plain.reset();
        g_lastMethod = Method::GetImage;
        if (!image.isNull())
            return image;
    }
    return outside ? takeClipped() : QImage();
}

// The part of the rectangle on the root, padded with black to the whole of it.
QImage DevicePixels::takeClipped()
{
    const QRect desktop = rootRect(m_conn);
    if (desktop.isEmpty() || desktop.contains(m_rect))
        return {};
    QImage image(m_rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    const QRect inside = m_rect.intersected(desktop);
    if (!inside.isEmpty()) {
        const QImage part = DevicePixels(m_conn, inside, m_method).take();
        QPainter painter(&image);
        painter.drawImage(inside.topLeft() - m_rect.topLeft(), part);
    }
    return image;
}

// The connection to read the root from with method, or null when X cannot give its pixels in a
// form we can use.
xcb_connection_t *usableConnection(Method method)
{
    xcb_connection_t *conn = X11Connection::connection();
    if (!conn || method == Method::QtScreen || !rootIsRgb32(conn))
        return nullptr;
    return conn;
}

// The grab of one rectangle: the request goes out at once, the pixels are taken by take().
class X11PendingGrab : public PendingGrab {
public:
    X11PendingGrab(const QRect &rect, Method method);
    QImage take() override;

private:
    // On a scaled screen Qt's desktop coordinates are logical; the image keeps every device pixel,
    // as QScreen::grabWindow does.
    QRect devicePixels() const
    {
        return QRect(m_rect.topLeft() * m_scale, m_rect.size() * m_scale);
    }

    QRect m_rect; // in desktop coordinates
    qreal m_scale = 1.0;
    std::optional<DevicePixels> m_pixels;
};

X11PendingGrab::X11PendingGrab(const QRect &rect, Method method)
    : m_rect(rect)
{
    if (rect.isEmpty())
        return;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_scale = screen->devicePixelRatio();
    if (xcb_connection_t *conn = usableConnection(method))
        m_pixels.emplace(conn, devicePixels(), method);
}

QImage X11PendingGrab::take()
{
    if (m_rect.isEmpty())
        return {};
    QImage image;
    if (m_pixels) {
        image = m_pixels->take();
        m_pixels.reset();
    }
    if (image.isNull()) {
        g_lastMethod = Method::QtScreen;
        return grabWithQt(m_rect);
    }
    image.setDevicePixelRatio(m_scale);
    return image;
}

} // namespace

std::unique_ptr<PendingGrab> request(const QRect &rect, Method method)
{
    return std::make_unique<X11PendingGrab>(rect, method);
}

Method lastMethod() { return g_lastMethod; }

void releaseMemory() { X11ShmSegment::dropKept(); }

} // namespace X11ScreenGrabber
