/*
 * Keeps one connection to the compositor and a list of its outputs, filled by listener callbacks.
 * instance() connects and makes two round trips; from then on events are handled only inside
 * dispatchUntil(), which roundtrip() and refreshOutputs() build on. The registry callbacks bind
 * the globals and add or remove outputs, and the output callbacks write straight into the
 * WaylandOutput objects. The list can therefore change during any call that dispatches, and
 * pointers to outputs should not be kept across one.
 */
#include "platform/wayland/waylanddisplay.h"

#include "platform/wayland/waylandshmbuffer.h"

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr int kConnectMs = 2000;

std::unique_ptr<WaylandDisplay> g_instance;

WaylandOutput *outputOf(void *data) { return static_cast<WaylandOutput *>(data); }

// wl_output: the position it reports is the one in the compositor's space; xdg-output, when the
// compositor has it, tells the logical geometry that clients such as Qt lay out by.
void outputGeometry(void *data, wl_output *, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                    const char *, const char *, int32_t)
{
    WaylandOutput *output = outputOf(data);
    if (!output->xdgOutput)
        output->logical.moveTo(x, y);
}

void outputMode(void *data, wl_output *, uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // An output may announce several modes; only the one in use counts.
    if (flags & WL_OUTPUT_MODE_CURRENT)
        outputOf(data)->modeSize = QSize(width, height);
}

void outputDone(void *data, wl_output *)
{
    // The properties come as separate events and done closes the set, so mode and scale are both
    // known here. A mode of 3840x2160 at scale 2 gives 1920x1080 logical pixels.
    WaylandOutput *output = outputOf(data);
    if (!output->xdgOutput && output->scale > 0)
        output->logical.setSize(output->modeSize / output->scale);
}

void outputScale(void *data, wl_output *, int32_t factor) { outputOf(data)->scale = factor; }

const wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone, outputScale};

void xdgPosition(void *data, zxdg_output_v1 *, int32_t x, int32_t y)
{
    outputOf(data)->logical.moveTo(x, y);
}

void xdgSize(void *data, zxdg_output_v1 *, int32_t width, int32_t height)
{
    outputOf(data)->logical.setSize(QSize(width, height));
}

void xdgDone(void *, zxdg_output_v1 *) {}

// The manager is bound at version 1, so the name and description events of later versions, whose
// slots stay null here, do not come.
const zxdg_output_v1_listener kXdgOutputListener = {xdgPosition, xdgSize, xdgDone};

} // namespace

WaylandDisplay *WaylandDisplay::instance()
{
    // This destroys the old object with its outputs and globals, so callers must not hold on to
    // them across calls to instance().
    if (g_instance && g_instance->broken())
        g_instance.reset();
    if (!g_instance) {
        std::unique_ptr<WaylandDisplay> display(new WaylandDisplay);
        // A display that fails to connect is destroyed at the end of this block, which releases
        // whatever it had bound; the next call starts afresh.
        if (display->connect())
            g_instance = std::move(display);
    }
    return g_instance.get();
}

bool WaylandDisplay::connect()
{
    m_display = wl_display_connect(nullptr);
    if (!m_display)
        return false;
    static const wl_registry_listener listener = {&WaylandDisplay::global,
                                                  &WaylandDisplay::globalRemove};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // Both round trips share this one deadline, so connecting waits about two seconds at most for
    // answers.
    const QDeadlineTimer deadline(kConnectMs);
    // The first round trip names the globals, the second brings the outputs' descriptions.
    return roundtrip(deadline) && roundtrip(deadline);
}

WaylandDisplay::~WaylandDisplay()
{
    // The proxies go before the connection they belong to, and each xdg output before its
    // wl_output. Every member may still be null, as connect() can stop half way.
    for (const auto &output : m_outputs) {
        if (output->xdgOutput)
            zxdg_output_v1_destroy(output->xdgOutput);
        wl_output_destroy(output->output);
    }
    if (m_xdgOutputs)
        zxdg_output_manager_v1_destroy(m_xdgOutputs);
    if (m_screencopy)
        zwlr_screencopy_manager_v1_destroy(m_screencopy);
    if (m_shm) {
        // Must come while m_shm is still a live proxy.
        WaylandShmBuffer::forgetConnection(m_shm);
        wl_shm_destroy(m_shm);
    }
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

void WaylandDisplay::global(void *data, wl_registry *registry, uint32_t name, const char *interface,
                            uint32_t version)
{
    auto *self = static_cast<WaylandDisplay *>(data);
    // The null checks keep the first global of each kind; a later announcement does not overwrite
    // a proxy in use.
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->m_shm) {
        self->m_shm = static_cast<wl_shm *>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 &&
               !self->m_screencopy) {
        self->m_screencopy = static_cast<zwlr_screencopy_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 &&
               !self->m_xdgOutputs) {
        self->m_xdgOutputs = static_cast<zxdg_output_manager_v1 *>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
        // Outputs may be announced before the xdg-output manager. Those are caught up here, and
        // later ones get theirs in addOutput().
        for (const auto &output : self->m_outputs)
            self->watchOutput(*output);
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        self->addOutput(name, version);
    }
}

void WaylandDisplay::globalRemove(void *data, wl_registry *, uint32_t name)
{
    static_cast<WaylandDisplay *>(data)->removeGlobal(name);
}

void WaylandDisplay::addOutput(unsigned int name, unsigned int version)
{
    auto output = std::make_unique<WaylandOutput>();
    output->registryName = name;
    // Version 2 brings the scale and the end of each description.
    output->output = static_cast<wl_output *>(
        wl_registry_bind(m_registry, name, &wl_output_interface, std::min(version, 2u)));
    // The listener keeps a raw pointer to the output. It stays valid when m_outputs grows, because
    // the vector holds unique_ptrs and the object itself does not move.
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    watchOutput(*output);
    m_outputs.push_back(std::move(output));
}

void WaylandDisplay::watchOutput(WaylandOutput &output)
{
    // Called from both sides of the announcement order, so it does nothing until the manager is
    // there and nothing twice.
    if (!m_xdgOutputs || output.xdgOutput)
        return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(m_xdgOutputs, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

void WaylandDisplay::removeGlobal(unsigned int name)
{
    const auto gone = std::find_if(m_outputs.begin(), m_outputs.end(), [name](const auto &output) {
        return output->registryName == name;
    });
    // The registry reports the removal of any global by its number; those that are not outputs end
    // here.
    if (gone == m_outputs.end())
        return;
    // The proxies must go before the erase, since their listeners point into the object it frees.
    if ((*gone)->xdgOutput)
        zxdg_output_v1_destroy((*gone)->xdgOutput);
    wl_output_destroy((*gone)->output);
    m_outputs.erase(gone);
}

bool WaylandDisplay::broken() const { return !m_display || wl_display_get_error(m_display) != 0; }

// Reads what the compositor sent, waiting for it until the deadline.
bool WaylandDisplay::readEvents(QDeadlineTimer deadline)
{
    // prepare_read refuses while events are still queued, so these are handled first. Once it
    // succeeds, each path below must end in read_events or cancel_read.
    while (wl_display_prepare_read(m_display) != 0)
        wl_display_dispatch_pending(m_display);
    // EAGAIN means that the socket is full for now; the rest stays queued, and reading can go on.
    if (wl_display_flush(m_display) < 0 && errno != EAGAIN) {
        wl_display_cancel_read(m_display);
        return false;
    }
    pollfd fd{wl_display_get_fd(m_display), POLLIN, 0};
    int ready;
    do {
        ready = ::poll(&fd, 1, int(std::min<qint64>(deadline.remainingTime(), 60000)));
    } while (ready < 0 && errno == EINTR);
    // Covers a timeout as well as a failed poll.
    if (ready <= 0) {
        wl_display_cancel_read(m_display);
        return false;
    }
    return wl_display_read_events(m_display) == 0 && wl_display_dispatch_pending(m_display) >= 0;
}

bool WaylandDisplay::dispatchUntil(const std::function<bool()> &done, QDeadlineTimer deadline)
{
    // Events that are already queued are handled before done() is asked for the first time.
    if (broken() || wl_display_dispatch_pending(m_display) < 0)
        return false;
    // done() is asked before the deadline is looked at, so a condition that already holds succeeds
    // even when the time is up.
    while (!done()) {
        if (deadline.hasExpired() || !readEvents(deadline) || broken())
            return false;
    }
    return true;
}

// The compositor handles requests in order, so when the sync callback fires, the events answering
// earlier requests have been dispatched.
bool WaylandDisplay::roundtrip(QDeadlineTimer deadline)
{
    bool synced = false;
    static const wl_callback_listener listener = {[](void *data, wl_callback *callback, uint32_t) {
        *static_cast<bool *>(data) = true;
        wl_callback_destroy(callback);
    }};
    wl_callback *callback = wl_display_sync(m_display);
    wl_callback_add_listener(callback, &listener, &synced);
    // This can fail with synced already set, when the connection broke in the same pass; the
    // listener has then destroyed the callback, and it must not be destroyed twice.
    if (dispatchUntil([&synced] { return synced; }, deadline))
        return true;
    // The answer may still come; a destroyed callback drops it instead of writing to this frame.
    if (!synced)
        wl_callback_destroy(callback);
    return false;
}

bool WaylandDisplay::refreshOutputs(QDeadlineTimer deadline)
{
    if (!roundtrip(deadline))
        return false;
    // An output that appeared during the first round trip has only just been bound, so its
    // rectangle is still empty; the second one brings its description.
    const bool described = std::all_of(m_outputs.begin(), m_outputs.end(), [](const auto &output) {
        return !output->logical.isEmpty();
    });
    return described || roundtrip(deadline);
}
