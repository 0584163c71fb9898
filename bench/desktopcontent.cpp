/*
 * Generates repeatable desktop pictures and puts one on the X server. flat() and photo() both
 * finish with paintProbeSpots(), which marks the points from probePoints(), so a reader can sample
 * known bright spots and judge them with showsDarkened(). install() opens its own connection,
 * uploads the picture as the root background and lays a see-through window at activeWindowRect()
 * over it.
 */
#include "bench/desktopcontent.h"

#include "capture/overlay/darkening.h"

#include <QFont>
#include <QPainter>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

namespace DesktopContent {

QList<QPoint> probePoints(const QSize &size)
{
    // The second point mirrors the first at the bottom: with a height of 1080 it is at y 1071,
    // eight rows above the last row, 1079.
    return {QPoint(8, 8), QPoint(8, size.height() - 9)};
}

bool showsDarkened(QRgb seen, QRgb original)
{
    const QRgb expected = Darkening::darkened(original);
    return std::abs(qRed(seen) - qRed(expected)) <= 3 &&
           std::abs(qGreen(seen) - qGreen(expected)) <= 3 &&
           std::abs(qBlue(seen) - qBlue(expected)) <= 3;
}

QRect activeWindowRect(const QSize &size)
{
    return QRect(size.width() / 4, size.height() / 4, size.width() / 3, size.height() / 3);
}

static void paintProbeSpots(QImage &image)
{
    QPainter painter(&image);
    // Each spot is a 13 x 13 square centred on its point, so (8, 8) covers 2 to 14 both ways and a
    // read a few pixels off still hits it.
    for (const QPoint &point : probePoints(image.size()))
        painter.fillRect(QRect(point - QPoint(6, 6), QSize(13, 13)), QColor(220, 200, 180));
}

QImage flat(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(58, 110, 165));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    // Smoothed glyph edges would add blended shades and could push the picture past 256 colours.
    font.setStyleStrategy(QFont::NoAntialias);
    painter.setFont(font);
    const QColor colours[] = {QColor(240, 240, 240), QColor(255, 255, 255), QColor(0, 120, 215),
                              QColor(225, 225, 225), QColor(30, 30, 30),    QColor(200, 60, 50)};
    int n = 0;
    // Only windows that fit whole are drawn. At 1920 x 1080 the tops are 40, 370 and 700 and the
    // lefts 40, 650 and 1260, which makes nine.
    for (int top = 40; top + 300 < size.height(); top += 330) {
        for (int left = 40; left + 560 < size.width(); left += 610, ++n) {
            const QRect window(left, top, 560, 300);
            painter.fillRect(window, colours[0]);
            painter.fillRect(window.left(), window.top(), window.width(), 28, colours[2]);
            painter.setPen(colours[1]);
            painter.drawText(window.left() + 10, window.top() + 19,
                             QStringLiteral("Document %1").arg(n));
            painter.fillRect(window.adjusted(10, 40, -10, -50), colours[1]);
            painter.setPen(colours[4]);
            for (int line = 0; line < 9; ++line)
                painter.drawText(window.left() + 20, window.top() + 62 + line * 20,
                                 QStringLiteral("Line %1 of the quarterly notes, item %2: done.")
                                     .arg(line + 1)
                                     .arg(n * 9 + line));
            painter.fillRect(window.right() - 170, window.bottom() - 38, 75, 26, colours[3]);
            painter.fillRect(window.right() - 85, window.bottom() - 38, 75, 26, colours[5]);
        }
    }
    // Qt allows one active painter per image, so this one ends before paintProbeSpots() opens its
    // own.
    painter.end();
    paintProbeSpots(image);
    return image;
}

QImage photo(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top five bits give 0 to 31, so the grain runs from -16 to 15; the fixed seed
            // makes it the same in every run.
            const int grain = int(seed >> 27) - 16;
            const double u = x * 0.0021, v = y * 0.0033;
            const int r = int(128 + 90 * std::sin(u + 0.7 * std::cos(v))) + grain;
            const int g = int(120 + 80 * std::sin(v * 1.3 + u * 0.4)) + (grain >> 1);
            const int b = int(110 + 70 * std::cos(u * 0.8 - v)) - grain;
            line[x] = qRgb(qBound(0, r, 255), qBound(0, g, 255), qBound(0, b, 255));
        }
    }
    paintProbeSpots(image);
    return image;
}

int colourCount(const QImage &image)
{
    std::unordered_set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        colours.insert(line, line + image.width());
    }
    return int(colours.size());
}

static void putImage(xcb_connection_t *conn, xcb_drawable_t target, xcb_gcontext_t gc,
                     const QImage &image)
{
    const int bytesPerLine = image.width() * 4;
    // The server states its limit in units of four bytes, and 64 bytes are kept back for the
    // request header. With a limit of 65535 units and 1920 pixels a row, (262140 - 64) / 7680
    // gives 34 rows per request.
    const int rowsPerRequest =
        std::max(1, int((xcb_get_maximum_request_length(conn) * 4 - 64) / bytesPerLine));
    for (int top = 0; top < image.height(); top += rowsPerRequest) {
        const int rows = std::min(rowsPerRequest, image.height() - top);
        xcb_put_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, target, gc, uint16_t(image.width()),
                      uint16_t(rows), 0, int16_t(top), 0, 24, uint32_t(bytesPerLine * rows),
                      image.constScanLine(top));
    }
}

static xcb_atom_t atom(xcb_connection_t *conn, const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

bool install(const QImage &image)
{
    xcb_connection_t *conn = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(conn))
        return false;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(conn)).data;
    const xcb_window_t root = screen->root;

    const xcb_pixmap_t pixmap = xcb_generate_id(conn);
    // A background pixmap must have its window's depth, so this expects a root of depth 24.
    xcb_create_pixmap(conn, 24, pixmap, root, uint16_t(image.width()), uint16_t(image.height()));
    const xcb_gcontext_t gc = xcb_generate_id(conn);
    xcb_create_gc(conn, gc, pixmap, 0, nullptr);
    putImage(conn, pixmap, gc, image);
    xcb_change_window_attributes(conn, root, XCB_CW_BACK_PIXMAP, &pixmap);
    // A new background is not drawn by itself; clearing with width and height 0 repaints to the
    // window's edges.
    xcb_clear_area(conn, 0, root, 0, 0, 0, 0);

    // A window that shows the root's picture through itself, made active the way window managers
    // announce it, so the overlay starts with a known selection.
    const QRect rect = activeWindowRect(image.size());
    const xcb_window_t window = xcb_generate_id(conn);
    // The values must come in ascending order of their mask bits: back pixmap, then
    // override-redirect. The latter keeps a window manager from moving or framing the window.
    const uint32_t values[] = {XCB_BACK_PIXMAP_PARENT_RELATIVE, 1};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, window, root, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    const char title[] = "Bench document";
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof title - 1, title);
    xcb_map_window(conn, window);
    xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, atom(conn, "_NET_ACTIVE_WINDOW"),
                        XCB_ATOM_WINDOW, 32, 1, &window);
    xcb_set_input_focus(conn, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // Without this the server would destroy the pixmap and the window at the disconnect.
    xcb_set_close_down_mode(conn, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // Waiting for a reply makes sure the server has worked through the requests above before the
    // connection closes.
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
    const bool ok = !xcb_connection_has_error(conn);
    xcb_disconnect(conn);
    return ok;
}

} // namespace DesktopContent
