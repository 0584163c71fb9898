#include "platform/wayland/waylandshmbuffer.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <mutex>
#include <unordered_map>

namespace {

// Taken mappings by address, for unmapMemory(), which QImage calls with the address alone.
std::mutex g_takenLock;
std::unordered_map<void *, std::size_t> g_taken;

} // namespace

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::create(wl_shm *shm, int width, int height,
                                                           int stride, unsigned int format)
{
    if (!shm || width <= 0 || height <= 0 || stride < width * 4)
        return nullptr;
    const std::size_t size = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("glimra-screen", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    std::unique_ptr<WaylandShmBuffer> result;
    void *data = MAP_FAILED;
    if (ftruncate(fd, off_t(size)) == 0)
        data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data != MAP_FAILED) {
        result.reset(new WaylandShmBuffer);
        result->m_data = static_cast<unsigned char *>(data);
        result->m_size = size;
        // The compositor keeps its own reference to the memory: the pool and the descriptor can go.
        wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int32_t(size));
        result->m_buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
        wl_shm_pool_destroy(pool);
    }
    close(fd);
    return result;
}

WaylandShmBuffer::~WaylandShmBuffer()
{
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    if (!m_taken && m_data)
        munmap(m_data, m_size);
}

unsigned char *WaylandShmBuffer::takeMemory()
{
    std::lock_guard<std::mutex> lock(g_takenLock);
    g_taken[m_data] = m_size;
    m_taken = true;
    return m_data;
}

void WaylandShmBuffer::unmapMemory(void *memory)
{
    std::size_t size = 0;
    {
        std::lock_guard<std::mutex> lock(g_takenLock);
        const auto found = g_taken.find(memory);
        if (found == g_taken.end())
            return;
        size = found->second;
        g_taken.erase(found);
    }
    munmap(memory, size);
}
