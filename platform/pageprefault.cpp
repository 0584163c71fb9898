/*
 * Reads one byte in every 4096 on a helper thread; the memory must stay mapped until wait()
 * returns.
 */
#include "platform/pageprefault.h"

namespace {

void mapPages(const unsigned char *data, std::size_t size)
{
    constexpr std::size_t kPage = 4096;
    unsigned char sum = 0;
    for (std::size_t at = 0; at < size; at += kPage)
        sum ^= static_cast<const volatile unsigned char *>(data)[at];
    (void)sum;
}

} // namespace

void PagePrefault::start(const unsigned char *data, std::size_t size)
{
    // Assigning to a std::thread that is still joinable would terminate the program.
    wait();
    m_thread = std::thread(mapPages, data, size);
}

void PagePrefault::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
