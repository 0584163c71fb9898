#pragma once

#include <QRect>

#include <xcb/xcb.h>

#include <vector>

class LargeBuffer;

// A plain GetImage of a rectangle of the root, sent as soon as it is made: the image travels over
// the connection in strips, each a reply small enough for both sides to read and write in memory
// they use already, and lands in memory mapped before the first strip arrives. A new shared
// segment would cost the server a fault on each of its pages; this costs it none. The server
// serves no other client until the last strip is out, so the strips show one moment.
class X11StripRequest {
public:
    // The root must give 32-bit pixels (see the grabber). Asked on X11Connection::bulkConnection().
    explicit X11StripRequest(const QRect &rect);
    ~X11StripRequest();
    X11StripRequest(const X11StripRequest &) = delete;
    X11StripRequest &operator=(const X11StripRequest &) = delete;

    // Waits for every strip: the pixels, rows of rect's width * 4 bytes, or null when the server
    // gave none. *outside tells whether that was because rect reaches off the root. Call once.
    LargeBuffer *take(bool *outside);

private:
    // Copies one strip into the buffer; false when it did not come whole.
    bool receiveStrip(std::size_t strip, bool *outside);

    xcb_connection_t *m_conn;
    QRect m_rect;
    int m_rowsPerStrip = 1;
    std::vector<xcb_get_image_cookie_t> m_strips;
    std::size_t m_unread = 0; // the first strip whose reply is not read yet
    LargeBuffer *m_buffer = nullptr;
};
