/*
 * Connects to the compositor, binds the globals the measuring code needs and runs their event
 * loop. The constructor's first round trip delivers the registry's globals to global(), which
 * keeps the first of each kind; the second brings the events of those bindings. Whatever stayed
 * null is then named in m_missing, which decides isReady(). roundtrip() and settle() both wait
 * through dispatchUntil(), the one place that reads the socket, so listeners run inside it on the
 * caller's thread.
 */
#include "bench/waylandconnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <QDeadlineTimer>
#include <QStringList>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// libwayland aborts on an event whose handler is null, so events of no interest get empty
// functions.
void outputGeometry(void *, wl_output *, int32_t, int32_t, int32_t, int32_t, int32_t, const char *,
                    const char *, int32_t)
{
}

// These two events start with version 2 of wl_output, while version 1 is bound; they fill the
// listener's slots.
void outputDone(void *, wl_output *) {}
void outputScale(void *, wl_output *, int32_t) {}

// Proxy must be the type that interface describes, since the cast from void pointer checks
// nothing.
template <typename Proxy>
Proxy *bind(wl_registry *registry, unsigned int name, const wl_interface *interface,
            unsigned int version)
{
    return static_cast<Proxy *>(wl_registry_bind(registry, name, interface, version));
}

} // namespace

WaylandConnection::WaylandConnection()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        // The other pointers stay null here, so nothing that uses the connection may be called.
        m_missing = QStringLiteral("a Wayland compositor");
        return;
    }
    // Static because libwayland keeps the pointer to the listener and does not copy it.
    static const wl_registry_listener listener = {&WaylandConnection::global,
                                                  &WaylandConnection::globalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // The first round trip names the globals, the second brings the output's mode.
    if (!roundtrip() || !roundtrip()) {
        m_missing = QStringLiteral("an answer from the compositor");
        return;
    }
    QStringList missing;
    const std::pair<const void *, const char *> wanted[] = {
        {m_shm, "wl_shm"},
        {m_seat, "wl_seat"},
        {m_output, "wl_output"},
        {m_screencopy, "zwlr_screencopy_manager_v1 (version 2)"},
        {m_pointers, "zwlr_virtual_pointer_manager_v1"},
        {m_keyboards, "zwp_virtual_keyboard_manager_v1"}};
    // Without screen copying and virtual keyboards the text becomes "zwlr_screencopy_manager_v1
    // (version 2), zwp_virtual_keyboard_manager_v1"; with nothing missing it stays empty and
    // isReady() holds.
    for (const auto &[proxy, name] : wanted)
        if (!proxy)
            missing << QLatin1String(name);
    m_missing = missing.join(QStringLiteral(", "));
}

WaylandConnection::~WaylandConnection()
{
    // The proxies go before the display they belong to, each tested because the constructor may
    // have stopped early.
    if (m_keyboards)
        zwp_virtual_keyboard_manager_v1_destroy(m_keyboards);
    if (m_pointers)
        zwlr_virtual_pointer_manager_v1_destroy(m_pointers);
    if (m_screencopy)
        zwlr_screencopy_manager_v1_destroy(m_screencopy);
    if (m_output)
        wl_output_destroy(m_output);
    if (m_seat)
        wl_seat_destroy(m_seat);
    if (m_shm)
        wl_shm_destroy(m_shm);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandConnection::global(void *data, wl_registry *registry, uint32_t name,
                               const char *interface, uint32_t version)
{
    auto *self = static_cast<WaylandConnection *>(data);
    const auto is = [interface](const wl_interface &known) {
        return std::strcmp(interface, known.name) == 0;
    };
    // The null tests keep the first global of a kind, also when another output is announced later.
    if (is(wl_shm_interface) && !self->m_shm) {
        self->m_shm = bind<wl_shm>(registry, name, &wl_shm_interface, 1);
    } else if (is(wl_seat_interface) && !self->m_seat) {
        self->m_seat = bind<wl_seat>(registry, name, &wl_seat_interface, 1);
    } else if (is(wl_output_interface) && !self->m_output) {
        self->m_output = bind<wl_output>(registry, name, &wl_output_interface, 1);
        static const wl_output_listener listener = {outputGeometry, &WaylandConnection::outputMode,
                                                    outputDone, outputScale};
        // Added in the same callback as the bind, before the output's events can be dispatched, so
        // the mode is not lost.
        wl_output_add_listener(self->m_output, &listener, self);
    } else if (is(zwlr_screencopy_manager_v1_interface) && version >= 2 && !self->m_screencopy) {
        // Copies that wait for damage need version 2; an older manager stays unbound and is
        // reported as missing.
        self->m_screencopy = bind<zwlr_screencopy_manager_v1>(
            registry, name, &zwlr_screencopy_manager_v1_interface, 2);
    } else if (is(zwlr_virtual_pointer_manager_v1_interface) && !self->m_pointers) {
        self->m_pointers = bind<zwlr_virtual_pointer_manager_v1>(
            registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    } else if (is(zwp_virtual_keyboard_manager_v1_interface) && !self->m_keyboards) {
        self->m_keyboards = bind<zwp_virtual_keyboard_manager_v1>(
            registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    }
}

void WaylandConnection::globalRemove(void *, wl_registry *, uint32_t) {}

void WaylandConnection::outputMode(void *data, wl_output *, uint32_t flags, int32_t width,
                                   int32_t height, int32_t)
{
    // An output may list several modes; only the current one sets the size, again whenever it
    // changes.
    if (flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<WaylandConnection *>(data)->m_outputSize = QSize(width, height);
}

bool WaylandConnection::dispatchUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    // Events already queued may be what done() waits for, so they are handled before its first
    // test.
    if (wl_display_dispatch_pending(m_display) < 0)
        return false;
    while (!done()) {
        // Tested after done(), so a condition met by the last events counts even when the time is
        // up.
        if (deadline.hasExpired())
            return false;
        // Preparing fails while events are still queued; they are dispatched and done() is asked
        // again before any wait.
        if (wl_display_prepare_read(m_display) != 0) {
            if (wl_display_dispatch_pending(m_display) < 0)
                return false;
            continue;
        }
        // Requests still in the buffer would get no answer, and the poll would wait in vain.
        wl_display_flush(m_display);
        pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
        if (::poll(&fd, 1, int(std::max<qint64>(0, deadline.remainingTime()))) <= 0) {
            wl_display_cancel_read(m_display); // nothing came yet, or a signal: look again
            continue;
        }
        // Reading only queues the events; dispatching them runs the listeners that change what
        // done() sees.
        if (wl_display_read_events(m_display) < 0 || wl_display_dispatch_pending(m_display) < 0)
            return false;
    }
    return true;
}

void WaylandConnection::settle(int ms)
{
    // The condition never holds, so the time limit ends the wait and the false result is expected;
    // a broken connection ends it sooner.
    dispatchUntil([] { return false; }, ms);
}

bool WaylandConnection::roundtrip(int timeoutMs)
{
    bool done = false;
    static const wl_callback_listener listener = {[](void *data, wl_callback *callback, uint32_t) {
        *static_cast<bool *>(data) = true;
        wl_callback_destroy(callback);
    }};
    // The compositor handles requests in order, so the answer to this one shows that the earlier
    // ones were handled.
    wl_callback *callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &listener, &done);
    // Dispatching can fail after the answer came; the listener has then destroyed the callback
    // already, hence the test of done before destroying it below.
    if (dispatchUntil([&done] { return done; }, timeoutMs))
        return true;
    // The answer may still come; a destroyed callback drops it instead of writing to this frame.
    if (!done)
        wl_callback_destroy(callback);
    return false;
}
