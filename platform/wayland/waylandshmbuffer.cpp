/*
 * Keeps blocks of memory, each mapped here and known to the compositor as a wl_buffer, and lends
 * them out grab after grab. acquire() marks a fitting idle buffer busy or makes a new one, and
 * release() makes it idle again from whichever thread drops the image. One list holds busy and
 * idle buffers alike; g_mutex guards it along with the m_busy of the buffers on it. Buffers leave
 * the list under the lock and are deleted after it is let go. forgetConnection() has to run before
 * the connection closes, since deleting an idle buffer still destroys its wl_buffer.
 */
#include "platform/wayland/waylandshmbuffer.h"

#include "platform/idlememory.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// One screen's worth per output is enough; more would only be sizes the outputs no longer have.
constexpr std::size_t kMostKept = 4;

std::mutex g_mutex;

// Guarded by g_mutex, busy ones included. Never destroyed: the connection closes at exit too, and
// may do so after this file's statics are gone.
std::vector<WaylandShmBuffer *> &keptBuffers()
{
    static auto *buffers = new std::vector<WaylandShmBuffer *>;
    return *buffers;
}

// Takes gone off the kept list; with g_mutex held.
void unkeep(const std::vector<WaylandShmBuffer *> &gone)
{
    std::vector<WaylandShmBuffer *> &kept = keptBuffers();
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&gone](WaylandShmBuffer *buffer) {
                                  return std::find(gone.begin(), gone.end(), buffer) != gone.end();
                              }),
               kept.end());
}

} // namespace

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::create(wl_shm *shm, int width, int height,
                                                           int stride, unsigned int format)
{
    // A row needs at least four bytes per pixel: 1920 pixels take a stride of 7680 or more, and
    // 1080 such rows map 8294400 bytes.
    if (!shm || width <= 0 || height <= 0 || stride < width * 4)
        return nullptr;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("glimra-screen", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<WaylandShmBuffer> result;
    void *data = MAP_FAILED;
    // A new memfd is empty: without this length, touching the mapping would raise SIGBUS. On
    // failure data stays MAP_FAILED and the result null.
    if (ftruncate(fd, off_t(size)) == 0)
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data != MAP_FAILED) {
        result.reset(new WaylandShmBuffer);
        result->m_shm = shm;
        result->m_data = static_cast<unsigned char *>(data);
        result->m_size = size;
        result->m_width = width;
        result->m_height = height;
        result->m_stride = stride;
        result->m_format = format;
        // The compositor keeps its own reference to the memory: the pool and the descriptor can go.
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int32_t(size));
        result->m_buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
        wl_shm_pool_destroy(pool);
    }
    // The mapping outlives its descriptor, so this serves success and failure alike.
    close(fd);
    return result;
}

WaylandShmBuffer::~WaylandShmBuffer()
{
    // The prefault works on the mapping and has to end before munmap() takes the pages away.
    m_mapping.wait();
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    munmap(m_data, m_size);
}

unsigned char *WaylandShmBuffer::data()
{
    m_mapping.wait();
    return m_data;
}

bool WaylandShmBuffer::fits(wl_shm *shm, int width, int height, int stride,
                            unsigned int format) const
{
    // A buffer whose wl_buffer is gone never fits, even if a later wl_shm has the same address.
    return m_buffer && m_shm == shm && m_width == width && m_height == height &&
           m_stride == stride && m_format == format;
}

WaylandShmBuffer *WaylandShmBuffer::acquire(wl_shm *shm, int width, int height, int stride,
                                            unsigned int format)
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (WaylandShmBuffer *kept : keptBuffers()) {
            if (!kept->m_busy && kept->fits(shm, width, height, stride, format)) {
                kept->m_busy = true;
                return kept;
            }
        }
    }
    std::unique_ptr<WaylandShmBuffer> made = create(shm, width, height, stride, format);
    if (!made)
        return nullptr;
    // Busy before it is listed, so that the trimming below cannot pick the buffer just made.
    made->m_busy = true;
    made->m_mapping.start(made->m_data, made->m_size);
    WaylandShmBuffer *buffer = made.release();
    std::vector<WaylandShmBuffer *> dropped;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        keptBuffers().push_back(buffer);
        // The oldest idle ones make room.
        for (WaylandShmBuffer *kept : keptBuffers()) {
            // Four idle buffers and the new one make five: the oldest goes, and 5 - 1 = 4 ends the
            // loop. While the others are busy the list may stay longer than four.
            if (keptBuffers().size() - dropped.size() <= kMostKept)
                break;
            if (!kept->m_busy)
                dropped.push_back(kept);
        }
        unkeep(dropped);
    }
    // The destructor may wait for the prefault, so it runs without the lock that release() needs
    // on other threads.
    for (WaylandShmBuffer *old : dropped)
        delete old;
    return buffer;
}

void WaylandShmBuffer::release(void *buffer)
{
    auto *released = static_cast<WaylandShmBuffer *>(buffer);
    bool orphaned = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        released->m_busy = false;
        // Read under the lock: once that is let go, dropKept() may delete a buffer that is now
        // idle, so only an orphan, already off the list, is touched again.
        orphaned = !released->m_buffer;
        if (orphaned)
            unkeep({released});
    }
    if (orphaned)
        delete released; // no wl_buffer left: only memory to unmap, safe on any thread
    else
        IdleMemory::dropWhenIdle(&WaylandShmBuffer::dropKept);
}

void WaylandShmBuffer::dropKept()
{
    std::vector<WaylandShmBuffer *> idle;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Busy ones first, in their order; the idle ones after them go.
        const auto firstIdle =
            std::stable_partition(keptBuffers().begin(), keptBuffers().end(),
                                  [](const WaylandShmBuffer *b) { return b->m_busy; });
        idle.assign(firstIdle, keptBuffers().end());
        keptBuffers().erase(firstIdle, keptBuffers().end());
    }
    for (WaylandShmBuffer *buffer : idle)
        delete buffer;
}

void WaylandShmBuffer::forgetConnection(wl_shm *shm)
{
    std::vector<WaylandShmBuffer *> idle;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (WaylandShmBuffer *buffer : keptBuffers()) {
            if (buffer->m_shm != shm)
                continue;
            // The image over a busy buffer still uses the memory, so only the wl_buffer goes; the
            // null pointer tells release() to delete the rest.
            if (buffer->m_busy && buffer->m_buffer) {
                wl_buffer_destroy(buffer->m_buffer);
                buffer->m_buffer = nullptr;
            } else if (!buffer->m_busy) {
                idle.push_back(buffer);
            }
        }
        unkeep(idle);
    }
    for (WaylandShmBuffer *buffer : idle)
        delete buffer;
}
