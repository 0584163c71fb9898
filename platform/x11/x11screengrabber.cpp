#include "platform/x11/x11screengrabber.h"

#include "platform/opaquepixels.h"
#include "platform/pendinggrab.h"
#include "platform/x11/x11connection.h"
#include "platform/x11/x11shmsegment.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSysInfo>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

void freeReply(void *reply) { std::free(reply); }

// A shared-memory GetImage on its way: the server fills the segment while we go on.
struct SharedRequest {
    X11ShmSegment *segment = nullptr;
    xcb_shm_get_image_cookie_t cookie{};
    QRect rect;
};

std::optional<SharedRequest> askShared(xcb_connection_t *conn, const QRect &rect)
{
    const std::size_t pixels = std::size_t(rect.width()) * std::size_t(rect.height());
    X11ShmSegment *segment = X11ShmSegment::acquire(conn, pixels * 4);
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

QImage grabPlain(xcb_connection_t *conn, const QRect &rect, bool *outside)
{
    const std::size_t pixels = std::size_t(rect.width()) * std::size_t(rect.height());
    xcb_generic_error_t *error = nullptr;
    auto cookie = xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, X11Connection::rootWindow(),
                                int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                                uint16_t(rect.height()), ~0u);
    xcb_get_image_reply_t *reply = xcb_get_image_reply(conn, cookie, &error);
    if (error)
        *outside = error->error_code == XCB_MATCH;
    std::free(error);
    if (!reply || std::size_t(xcb_get_image_data_length(reply)) < pixels * 4) {
        std::free(reply);
        return {};
    }
    // The image lives in the reply itself; it is freed with the image.
    unsigned char *data = xcb_get_image_data(reply);
    makeOpaque(data, pixels);
    return QImage(data, rect.width(), rect.height(), rect.width() * 4, QImage::Format_RGB32,
                  &freeReply, reply);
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

QImage grabDevicePixels(const QRect &rect, Method method);

// Grabs the part of rect on the desktop and pads it with black to the whole of rect.
QImage grabClipped(const QRect &rect, const QRect &desktop, Method method)
{
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    const QRect inside = rect.intersected(desktop);
    if (!inside.isEmpty()) {
        const QImage part = grabDevicePixels(inside, method);
        QPainter painter(&image);
        painter.drawImage(inside.topLeft() - rect.topLeft(), part);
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

bool triesSharedMemory(Method method)
{
    return method == Method::Fastest || method == Method::SharedMemory;
}

// What comes after shared memory: GetImage, or for a rectangle reaching off the desktop, its part
// on the desktop padded with black.
QImage grabAfterShared(xcb_connection_t *conn, const QRect &rect, Method method, bool outside)
{
    if (!outside) {
        QImage image = grabPlain(conn, rect, &outside);
        g_lastMethod = Method::GetImage;
        if (!image.isNull())
            return image;
    }
    if (outside) {
        const QRect desktop = rootRect(conn);
        if (!desktop.isEmpty() && !desktop.contains(rect))
            return grabClipped(rect, desktop, method);
    }
    return {};
}

// The pixels of rect, from the shared-memory request already on its way if there is one, else by
// the methods after shared memory.
QImage finishDevicePixels(xcb_connection_t *conn, std::optional<SharedRequest> shared,
                          const QRect &rect, Method method)
{
    bool outside = false;
    if (shared) {
        QImage image = receiveShared(conn, *shared, &outside);
        g_lastMethod = Method::SharedMemory;
        if (!image.isNull())
            return image;
    }
    return grabAfterShared(conn, rect, method, outside);
}

std::optional<SharedRequest> askSharedIfTried(xcb_connection_t *conn, const QRect &rect,
                                              Method method)
{
    return triesSharedMemory(method) ? askShared(conn, rect) : std::nullopt;
}

// rect in the root window's pixels; null when X cannot give them in a form we can use.
QImage grabDevicePixels(const QRect &rect, Method method)
{
    xcb_connection_t *conn = usableConnection(method);
    if (!conn)
        return {};
    return finishDevicePixels(conn, askSharedIfTried(conn, rect, method), rect, method);
}

// The grab of one rectangle: a shared-memory request goes out at once, the rest waits for take().
class X11PendingGrab : public PendingGrab {
public:
    X11PendingGrab(const QRect &rect, Method method);
    ~X11PendingGrab() override;
    QImage take() override;

private:
    // On a scaled screen Qt's desktop coordinates are logical; the image keeps every device pixel,
    // as QScreen::grabWindow does.
    QRect devicePixels() const
    {
        return QRect(m_rect.topLeft() * m_scale, m_rect.size() * m_scale);
    }

    QRect m_rect; // in desktop coordinates
    Method m_method = Method::Fastest;
    qreal m_scale = 1.0;
    xcb_connection_t *m_conn = nullptr;
    std::optional<SharedRequest> m_shared;
};

X11PendingGrab::X11PendingGrab(const QRect &rect, Method method)
    : m_rect(rect)
    , m_method(method)
{
    if (rect.isEmpty())
        return;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_scale = screen->devicePixelRatio();
    m_conn = usableConnection(method);
    if (m_conn)
        m_shared = askSharedIfTried(m_conn, devicePixels(), method);
}

// The segment is free again only once the server has filled it; the pixels are not wanted.
X11PendingGrab::~X11PendingGrab()
{
    if (!m_shared)
        return;
    bool outside = false;
    awaitShared(m_conn, *m_shared, &outside);
    X11ShmSegment::release(m_shared->segment);
}

QImage X11PendingGrab::take()
{
    if (m_rect.isEmpty())
        return {};
    QImage image;
    if (m_conn)
        image = finishDevicePixels(m_conn, std::exchange(m_shared, std::nullopt), devicePixels(),
                                   m_method);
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
