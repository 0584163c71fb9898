#include "platform/largebuffer.h"

#include <sys/mman.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHugePage = std::size_t(2) << 20;

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

// length bytes; a length of whole huge pages at an address that is a multiple of one, so that
// they fit.
unsigned char *mapAligned(std::size_t length)
{
    const std::size_t alignment = length % kHugePage == 0 ? kHugePage : kPage;
    const std::size_t reserved = length + alignment - kPage;
    void *address =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (address == MAP_FAILED)
        return nullptr;
    auto *start = static_cast<unsigned char *>(address);
    const auto at = reinterpret_cast<std::uintptr_t>(start);
    const std::size_t head = roundUp(at, alignment) - at;
    if (head)
        munmap(start, head);
    const std::size_t tail = reserved - head - length;
    if (tail)
        munmap(start + head + length, tail);
    return start + head;
}

// Maps every page now, in one call. Touching them one by one costs a fault each; where the kernel
// cannot do it in one call (before Linux 5.14) the first writer pays as before.
void mapEveryPage(unsigned char *data, std::size_t length)
{
    madvise(data, length, MADV_HUGEPAGE);
    madvise(data, length, MADV_POPULATE_WRITE);
}

} // namespace

LargeBuffer *LargeBuffer::create(std::size_t size)
{
    // A small image is not worth a huge page of memory.
    const std::size_t unit = size >= kHugePage ? kHugePage : kPage;
    const std::size_t length = roundUp(size == 0 ? 1 : size, unit);
    unsigned char *data = mapAligned(length);
    if (!data)
        return nullptr;
    mapEveryPage(data, length);
    auto *buffer = new LargeBuffer;
    buffer->m_data = data;
    buffer->m_mapped = length;
    return buffer;
}

void LargeBuffer::release(void *buffer)
{
    auto *released = static_cast<LargeBuffer *>(buffer);
    munmap(released->m_data, released->m_mapped);
    delete released;
}
