#include "platform/x11/x11striprequest.h"

#include "platform/largebuffer.h"
#include "platform/x11/x11connection.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// Replies of this size come from the malloc arena that both sides reuse; far bigger ones get
// fresh memory on each side every time.
constexpr std::size_t kStripBytes = 128 * 1024;

} // namespace

X11StripRequest::X11StripRequest(const QRect &rect)
    : m_conn(X11Connection::bulkConnection())
    , m_rect(rect)
{
    xcb_connection_t *conn = m_conn;
    const std::size_t stride = std::size_t(rect.width()) * 4;
    m_rowsPerStrip = int(std::max<std::size_t>(1, kStripBytes / stride));
    // Ready before the first strip: strips we do not read at once pile up in the server's memory.
    m_buffer = LargeBuffer::create(stride * std::size_t(rect.height()));
    // Nothing another client asks, the overlay's own window included, may come before the
    // strips: the server is ours from the first strip to the last, and we go on once it is.
    xcb_grab_server(conn);
    const xcb_get_input_focus_cookie_t grabbed = xcb_get_input_focus(conn);
    for (int y = 0; y < rect.height(); y += m_rowsPerStrip) {
        const int rows = std::min(m_rowsPerStrip, rect.height() - y);
        m_strips.push_back(xcb_get_image(
            conn, XCB_IMAGE_FORMAT_Z_PIXMAP, X11Connection::rootWindow(), int16_t(rect.x()),
            int16_t(rect.y() + y), uint16_t(rect.width()), uint16_t(rows), ~0u));
    }
    xcb_ungrab_server(conn);
    xcb_flush(conn);
    std::free(xcb_get_input_focus_reply(conn, grabbed, nullptr));
}

// The replies not read yet are let go with the request.
X11StripRequest::~X11StripRequest()
{
    for (; m_unread < m_strips.size(); ++m_unread)
        xcb_discard_reply(m_conn, m_strips[m_unread].sequence);
    if (m_buffer)
        LargeBuffer::release(m_buffer);
}

LargeBuffer *X11StripRequest::take(bool *outside)
{
    while (m_unread < m_strips.size())
        if (!receiveStrip(m_unread++, outside))
            return nullptr;
    return std::exchange(m_buffer, nullptr);
}

bool X11StripRequest::receiveStrip(std::size_t strip, bool *outside)
{
    xcb_generic_error_t *error = nullptr;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(m_conn, m_strips[strip], &error);
    if (error)
        *outside = error->error_code == XCB_MATCH;
    std::free(error);
    const std::size_t stride = std::size_t(m_rect.width()) * 4;
    const std::size_t row = strip * std::size_t(m_rowsPerStrip);
    const std::size_t rows = std::min<std::size_t>(m_rowsPerStrip, m_rect.height() - row);
    const bool whole =
        m_buffer && reply && std::size_t(xcb_get_image_data_length(reply)) >= rows * stride;
    if (whole)
        std::memcpy(m_buffer->data() + row * stride, xcb_get_image_data(reply), rows * stride);
    std::free(reply);
    return whole;
}
