#pragma once

#include <cstddef>
#include <thread>

// Maps every page of new shared memory into this process on another thread. Fresh shared memory
// costs a page fault per page on each side that touches it; started while the other side (the X
// server, the compositor) fills the memory, ours are paid on another core instead of after the
// pixels arrive. Only reads: the other side may be writing the same pages.
class PagePrefault {
public:
    PagePrefault() = default;
    ~PagePrefault() { wait(); }
    PagePrefault(const PagePrefault &) = delete;
    PagePrefault &operator=(const PagePrefault &) = delete;

    void start(const unsigned char *data, std::size_t size);
    // Returns once every page is mapped (at once when nothing was started).
    void wait();

private:
    std::thread m_thread;
};
