#pragma once

#include <cstddef>
#include <memory>

struct wl_buffer;
struct wl_shm;

// Memory shared with the compositor as a wl_buffer, for it to copy the screen into. The mapping
// can outlive the buffer: takeMemory() hands it to an image, which unmaps it when it goes.
class WaylandShmBuffer {
public:
    // A buffer of height rows of stride bytes in the given wl_shm format; null when the memory
    // could not be had.
    static std::unique_ptr<WaylandShmBuffer> create(wl_shm *shm, int width, int height, int stride,
                                                    unsigned int format);
    ~WaylandShmBuffer();
    WaylandShmBuffer(const WaylandShmBuffer &) = delete;
    WaylandShmBuffer &operator=(const WaylandShmBuffer &) = delete;

    wl_buffer *buffer() const { return m_buffer; }
    unsigned char *data() const { return m_data; }

    // The mapping, now the caller's: release it with unmapMemory(). The buffer itself stays usable
    // for the compositor until this object goes.
    unsigned char *takeMemory();
    // Unmaps memory taken from a buffer (signature of a QImage cleanup function).
    static void unmapMemory(void *memory);

private:
    WaylandShmBuffer() = default;

    wl_buffer *m_buffer = nullptr;
    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    bool m_taken = false;
};
