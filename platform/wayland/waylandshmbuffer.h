#pragma once

#include "platform/pageprefault.h"

#include <cstddef>
#include <memory>

struct wl_buffer;
struct wl_shm;

// Memory shared with the compositor as a wl_buffer, for it to copy the screen into.
//
// Grabs take theirs through acquire(): making a buffer costs a page fault on every first touch on
// both sides, so buffers are kept for the next grab, and given back a while after the last one
// (IdleMemory). A buffer stays busy while the image made over it lives, and the compositor never
// writes into a busy one.
class WaylandShmBuffer {
public:
    // A buffer of height rows of stride bytes in the given wl_shm format, owned by the caller; null
    // when the memory could not be had.
    static std::unique_ptr<WaylandShmBuffer> create(wl_shm *shm, int width, int height, int stride,
                                                    unsigned int format);
    ~WaylandShmBuffer();
    WaylandShmBuffer(const WaylandShmBuffer &) = delete;
    WaylandShmBuffer &operator=(const WaylandShmBuffer &) = delete;

    // A kept buffer of exactly this description, or a new one; busy until release(). Application
    // thread only, as are the two calls after release().
    static WaylandShmBuffer *acquire(wl_shm *shm, int width, int height, int stride,
                                     unsigned int format);
    // Hands a buffer back; safe from any thread (signature of a QImage cleanup function).
    static void release(void *buffer);
    // Frees the kept buffers that no image uses.
    static void dropKept();
    // The connection behind shm is about to close: its wl_buffers go now, and buffers still in use
    // are freed on release.
    static void forgetConnection(wl_shm *shm);

    wl_buffer *buffer() const { return m_buffer; }
    // The memory, once this process has mapped every page of a new buffer.
    unsigned char *data();

private:
    WaylandShmBuffer() = default;
    bool fits(wl_shm *shm, int width, int height, int stride, unsigned int format) const;

    wl_shm *m_shm = nullptr;
    wl_buffer *m_buffer = nullptr;
    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    unsigned int m_format = 0;
    bool m_busy = false;
    PagePrefault m_mapping;
};
