#pragma once

#include <QDeadlineTimer>
#include <QRect>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

// One screen as the compositor describes it.
struct WaylandOutput {
    wl_output *output = nullptr;
    zxdg_output_v1 *xdgOutput = nullptr;
    unsigned int registryName = 0;
    QRect logical;  // where it lies in the desktop, in logical pixels
    QSize modeSize; // its current mode, in device pixels
    int scale = 1;
};

// This program's own connection to the Wayland compositor, apart from Qt's: its events are read
// only while a grab waits for them, never by Qt's event loop. It knows the globals that screen
// copying needs and keeps the list of outputs up to date.
class WaylandDisplay {
public:
    // The connection, made on first use (two round trips); null when no compositor answers. A
    // connection the compositor broke is dropped and made anew.
    static WaylandDisplay *instance();
    ~WaylandDisplay();
    WaylandDisplay(const WaylandDisplay &) = delete;
    WaylandDisplay &operator=(const WaylandDisplay &) = delete;

    wl_display *display() const { return m_display; }
    wl_shm *shm() const { return m_shm; }
    zwlr_screencopy_manager_v1 *screencopy() const { return m_screencopy; }
    const std::vector<std::unique_ptr<WaylandOutput>> &outputs() const { return m_outputs; }

    // Sends what is queued and handles the compositor's events until done() holds; false when the
    // deadline passed or the connection broke first.
    bool dispatchUntil(const std::function<bool()> &done, QDeadlineTimer deadline);
    bool roundtrip(QDeadlineTimer deadline);
    // Brings the list of outputs up to date with what the compositor has now: one round trip, two
    // when an output came since.
    bool refreshOutputs(QDeadlineTimer deadline);
    // True once the compositor closed the connection or reported a protocol error.
    bool broken() const;

private:
    WaylandDisplay() = default;
    bool connect();
    bool readEvents(QDeadlineTimer deadline);
    void addOutput(unsigned int name, unsigned int version);
    void watchOutput(WaylandOutput &output);
    void removeGlobal(unsigned int name);

    static void global(void *data, wl_registry *registry, unsigned int name, const char *interface,
                       unsigned int version);
    static void globalRemove(void *data, wl_registry *registry, unsigned int name);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_screencopy_manager_v1 *m_screencopy = nullptr;
    zxdg_output_manager_v1 *m_xdgOutputs = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> m_outputs;
};
