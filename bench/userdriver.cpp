/*
 * Plays the user on an X display: sends keys and pointer motion through XTEST and measures how
 * long the program takes to react. The three measuring functions each make a Display, open the
 * overlay with the hotkey, act on it, and call closeOverlay() so that the next run starts from the
 * plain desktop. Reactions are seen from outside, by mapped windows, by pixels of the root window,
 * by files in a directory or by the owner of the clipboard. A run without an overlay is recorded
 * as kNotDone and ends the series.
 */
#include "bench/userdriver.h"

#include "bench/benchwait.h"
#include "bench/desktopcontent.h"

#include <QDir>
#include <QFileInfo>
#include <QPoint>
#include <QSize>
#include <QThread>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace UserDriver {

namespace {

using BenchWait::Clock;
using BenchWait::kNotDone;
using BenchWait::millisecondsSince;
using BenchWait::waitFor;
using BenchWait::waitForFile;

// A separate X connection with what is needed to act and to look. It has to be constructed while
// the plain desktop shows: the colours read then are what probesDark() and probesAsBefore()
// compare with later.
class Display {
public:
    Display()
        : m_conn(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
        m_root = screen->root;
        m_size = QSize(screen->width_in_pixels, screen->height_in_pixels);
        m_symbols = xcb_key_symbols_alloc(m_conn);
        m_probes = DesktopContent::probePoints(m_size);
        for (const QPoint &point : m_probes)
            m_original.append(pixel(point));
        // On the root window this reports the mapping of top-level windows, which
        // waitForFullScreenMap() waits for.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_conn);
    }
    ~Display()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_conn);
    }

    QSize size() const { return m_size; }

    // Presses in the given order and releases in reverse, as a hand does with modifiers: Control,
    // Shift, Print go down, then Print, Shift, Control come up.
    void keys(const QList<xcb_keysym_t> &keysyms)
    {
        for (xcb_keysym_t keysym : keysyms)
            fake(XCB_KEY_PRESS, keycode(keysym));
        for (auto it = keysyms.rbegin(); it != keysyms.rend(); ++it)
            fake(XCB_KEY_RELEASE, keycode(*it));
        xcb_flush(m_conn);
    }

    void drag(const QPoint &from, const QPoint &to)
    {
        move(from);
        fake(XCB_BUTTON_PRESS, 1);
        // A stop halfway gives the program a motion with the button held before the final
        // position.
        move((from + to) / 2);
        move(to);
        fake(XCB_BUTTON_RELEASE, 1);
        // The reply comes only after the server has handled the requests before it, so the release
        // has been processed when drag() returns. The reply itself is of no interest.
        std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
    }

    // Map events left from an earlier run would otherwise satisfy waitForFullScreenMap() before
    // the new overlay exists.
    void dropEvents()
    {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_conn))
            std::free(event);
    }

    // Blocks until a window as large as the screen is mapped: the overlay exists, its first frame
    // follows. Waiting here rather than polling the screen leaves the processor to the program.
    bool waitForFullScreenMap(int timeoutMs)
    {
        const auto start = Clock::now();
        while (millisecondsSince(start) < timeoutMs) {
            // Asked before poll(), because xcb may already have read events into its own queue,
            // where the file descriptor no longer announces them.
            xcb_generic_event_t *event = xcb_poll_for_event(m_conn);
            if (!event) {
                pollfd fd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
                // Waits at most 50 ms at a time, so the timeout is checked even when nothing
                // arrives.
                poll(&fd, 1, 50);
                continue;
            }
            // The top bit only marks events sent by another client, so it is masked off. The
            // window read below means something only for a map event, and is used only then.
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t *>(event)->window;
            std::free(event);
            if (mapped && coversScreen(window))
                return true;
        }
        return false;
    }

    // The overlay darkens the desktop as Darkening does it.
    bool probesDark()
    {
        // The two lists run in parallel. Every probe must look darkened, so a partly drawn overlay
        // does not count, and the first that does not ends the check without further round trips.
        for (int i = 0; i < m_original.size(); ++i)
            if (!DesktopContent::showsDarkened(pixel(m_probes[i]), m_original[i]))
                return false;
        return true;
    }

    bool probesAsBefore()
    {
        for (int i = 0; i < m_original.size(); ++i)
            if (pixel(m_probes[i]) != m_original[i])
                return false;
        return true;
    }

    // The program taking the clipboard over from us marks the link as placed.
    void takeClipboard()
    {
        // The window and the atom are made on the first call and kept, so later runs take the
        // clipboard back with the same owner.
        if (!m_clipboardOwner) {
            m_clipboardOwner = xcb_generate_id(m_conn);
            xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_clipboardOwner, m_root, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
            m_clipboard = atom("CLIPBOARD");
        }
        xcb_set_selection_owner(m_conn, m_clipboardOwner, m_clipboard, XCB_CURRENT_TIME);
        xcb_flush(m_conn);
    }

    bool ownsClipboard()
    {
        auto *reply = xcb_get_selection_owner_reply(
            m_conn, xcb_get_selection_owner(m_conn, m_clipboard), nullptr);
        const bool ours = reply && reply->owner == m_clipboardOwner;
        std::free(reply);
        return ours;
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_conn, xcb_intern_atom(m_conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return result;
    }

    bool coversScreen(xcb_window_t window)
    {
        // The window may be gone by the time it is asked about; then there is no reply and it
        // counts as not covering.
        auto *geometry = xcb_get_geometry_reply(m_conn, xcb_get_geometry(m_conn, window), nullptr);
        const bool covers =
            geometry && geometry->width >= m_size.width() && geometry->height >= m_size.height();
        std::free(geometry);
        return covers;
    }

    // A symbol can sit on several keys, and the first is used. Gives 0 when the keyboard has no
    // key for it.
    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    // detail is the key code or the button number; for motion, 0 means that the coordinates are
    // absolute on the root window. This only queues the request, so callers have to flush.
    void fake(uint8_t type, uint8_t detail, const QPoint &at = {})
    {
        xcb_test_fake_input(m_conn, type, detail, XCB_CURRENT_TIME, m_root, int16_t(at.x()),
                            int16_t(at.y()), 0);
    }

    void move(const QPoint &to)
    {
        fake(XCB_MOTION_NOTIFY, 0, to);
        xcb_flush(m_conn);
        // Gives the program time to handle this position before the next input comes.
        QThread::msleep(20);
    }

    QRgb pixel(const QPoint &point)
    {
        auto *reply =
            xcb_get_image_reply(m_conn,
                                xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                              int16_t(point.x()), int16_t(point.y()), 1, 1, ~0u),
                                nullptr);
        QRgb value = 0;
        // Only the three colour bytes are kept, as the top byte is not part of the colour. A
        // failed read gives 0, the same as black.
        if (reply && xcb_get_image_data_length(reply) >= 4)
            value = *reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply)) & 0xffffff;
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_conn;
    xcb_window_t m_root = 0;
    QSize m_size;
    xcb_key_symbols_t *m_symbols = nullptr;
    QList<QPoint> m_probes; // where the overlay is looked for
    QList<QRgb> m_original; // the desktop's colours there
    xcb_window_t m_clipboardOwner = 0;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
};

// The time runs from just before the key presses until the probes are dark. Waiting for the map
// first keeps the pixel polling, which costs a round trip per probe, to the short stretch between
// the window and its first frame. startMs receives the same starting point in milliseconds on the
// clock's own scale, to set beside other timestamps.
double openOverlay(Display &display, double *startMs = nullptr)
{
    display.dropEvents();
    const auto start = Clock::now();
    if (startMs)
        *startMs = std::chrono::duration<double, std::milli>(start.time_since_epoch()).count();
    display.keys({XK_Control_L, XK_Shift_L, XK_Print});
    if (!display.waitForFullScreenMap(10000))
        return kNotDone;
    return waitFor([&] { return display.probesDark(); }, 10000) ? millisecondsSince(start)
                                                                : kNotDone;
}

void closeOverlay(Display &display)
{
    // After Escape or Return the overlay usually goes by itself; Escape is sent only when the
    // desktop is not back within 200 ms, so that it does not reach another window.
    if (!waitFor([&] { return display.probesAsBefore(); }, 200)) {
        display.keys({XK_Escape});
        waitFor([&] { return display.probesAsBefore(); }, 5000);
    }
    QThread::msleep(300); // the cycle arms the hotkey again
}

} // namespace

QList<double> hotkeyToOverlay(int runs, QList<double> *startsMs)
{
    Display display;
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        double startMs = 0;
        times.append(openOverlay(display, &startMs));
        // Added for a failed run too, so both lists keep the same length and index.
        startsMs->append(startMs);
        display.keys({XK_Escape});
        closeOverlay(display);
        if (std::isnan(times.last()))
            break; // the program shows no overlay; more tries only wait longer
    }
    return times;
}

// Opens the overlay and selects the whole screen; false when no overlay came.
bool selectWholeScreen(Display &display)
{
    // A failed opening still goes through closeOverlay(), since an overlay may have appeared too
    // late or without darkening.
    if (std::isnan(openOverlay(display))) {
        closeOverlay(display);
        return false;
    }
    const QSize size = display.size();
    // The last pixel is one less than the size: on 1920 x 1080 the drag ends at (1919, 1079).
    display.drag(QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1));
    QThread::msleep(100);
    return true;
}

QList<double> sendToFile(const QString &directory, int runs)
{
    Display display;
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        if (!selectWholeScreen(display)) {
            times.append(kNotDone);
            break;
        }
        // The watch is in place before Return is sent, so a quick save cannot slip past it. A new
        // one for each run also leaves out events from the clean-up of the run before.
        const int inotify = inotify_init1(IN_CLOEXEC);
        // Covers both ways in which a finished file can appear: written in place and closed, or
        // written elsewhere and renamed into the directory.
        inotify_add_watch(inotify, QFile::encodeName(directory).constData(),
                          IN_CLOSE_WRITE | IN_MOVED_TO);
        const auto start = Clock::now();
        display.keys({XK_Return});
        times.append(waitForFile(inotify, start, 30000));
        close(inotify);
        closeOverlay(display);
        QThread::msleep(200);
        // Removes every regular, visible file in the directory, not just the new one, so the
        // directory must hold nothing worth keeping.
        for (const QFileInfo &file : QDir(directory).entryInfoList(QDir::Files))
            QFile::remove(file.filePath());
    }
    return times;
}

QList<double> returnToLink(int runs)
{
    Display display;
    QList<double> times;
    for (int run = 0; run < runs; ++run) {
        if (!selectWholeScreen(display)) {
            times.append(kNotDone);
            break;
        }
        // We have to own the clipboard before Return is sent, because losing it is what ends the
        // measurement.
        display.takeClipboard();
        const auto start = Clock::now();
        display.keys({XK_Return});
        times.append(waitFor([&] { return !display.ownsClipboard(); }, 30000)
                         ? millisecondsSince(start)
                         : kNotDone);
        closeOverlay(display);
        QThread::msleep(2500); // the popup hides two seconds after the upload
    }
    return times;
}

} // namespace UserDriver
