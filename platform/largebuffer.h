#pragma once

#include <cstddef>

// Memory for one large image that only this process touches. Where the kernel offers huge pages
// it is made of them, and all of it is mapped in one call before it is handed out: a screenful of
// small pages costs thousands of faults, which on virtual machines take longer than copying the
// pixels.
class LargeBuffer {
public:
    // size bytes, mapped and zeroed; null when the system has no memory to give.
    static LargeBuffer *create(std::size_t size);
    // Gives the memory back; safe from any thread (signature of a QImage cleanup function).
    static void release(void *buffer);

    unsigned char *data() const { return m_data; }

private:
    LargeBuffer() = default;

    unsigned char *m_data = nullptr;
    std::size_t m_mapped = 0; // size rounded up to whole pages
};
