#pragma once

#include <QSize>
#include <QString>

#include <functional>

struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwp_virtual_keyboard_manager_v1;

// The measuring programs' own connection to the compositor, apart from Qt's and the measured
// program's: the first output, the seat, and the protocols that watch and drive the desktop from
// outside (screen copies with damage, a virtual keyboard and pointer).
class WaylandConnection {
public:
    WaylandConnection();
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection &) = delete;
    WaylandConnection &operator=(const WaylandConnection &) = delete;

    // True when the compositor answered and offers everything above; else missing() names what
    // it lacks.
    bool isReady() const { return m_missing.isEmpty(); }
    QString missing() const { return m_missing; }

    wl_display *display() const { return m_display; }
    wl_shm *shm() const { return m_shm; }
    wl_seat *seat() const { return m_seat; }
    wl_output *output() const { return m_output; }
    // The output's current mode, in pixels.
    QSize outputSize() const { return m_outputSize; }
    zwlr_screencopy_manager_v1 *screencopy() const { return m_screencopy; }
    zwlr_virtual_pointer_manager_v1 *pointers() const { return m_pointers; }
    zwp_virtual_keyboard_manager_v1 *keyboards() const { return m_keyboards; }

    // Sends what is queued and handles the compositor's events until done() holds; false after
    // timeoutMs or once the connection broke.
    bool dispatchUntil(const std::function<bool()> &done, int timeoutMs);
    // Handles events for ms milliseconds.
    void settle(int ms);
    // Waits until the compositor has handled every request sent so far.
    bool roundtrip(int timeoutMs = 5000);

private:
    static void global(void *data, wl_registry *registry, unsigned int name, const char *interface,
                       unsigned int version);
    static void globalRemove(void *data, wl_registry *registry, unsigned int name);
    static void outputMode(void *data, wl_output *output, unsigned int flags, int width, int height,
                           int refresh);

    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    wl_shm *m_shm = nullptr;
    wl_seat *m_seat = nullptr;
    wl_output *m_output = nullptr;
    QSize m_outputSize;
    zwlr_screencopy_manager_v1 *m_screencopy = nullptr;
    zwlr_virtual_pointer_manager_v1 *m_pointers = nullptr;
    zwp_virtual_keyboard_manager_v1 *m_keyboards = nullptr;
    QString m_missing;
};
