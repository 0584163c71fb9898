#pragma once

#include "platform/pageprefault.h"

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstddef>

// Memory shared with the X server, which writes requested images straight into it. Making a
// segment costs system calls, a round trip and a page fault on every first touch, so the last one
// is kept for the next grab; a grab while the image in it is still alive gets a segment of its own.
class X11ShmSegment {
public:
    // A segment of at least size bytes for conn, busy until release(); null when the display cannot
    // share memory with this process (a remote display, no MIT-SHM, no system shared memory).
    static X11ShmSegment *acquire(xcb_connection_t *conn, std::size_t size);
    // The kept segment if it is free and holds size bytes, else null: never a new one.
    static X11ShmSegment *acquireKept(xcb_connection_t *conn, std::size_t size);
    // True when acquireKept() would give a segment.
    static bool keeps(xcb_connection_t *conn, std::size_t size);
    // Hands the segment back; safe from any thread (signature of a QImage cleanup function).
    static void release(void *segment);
    // Frees the kept segment unless an image still uses it. Called when captures have stopped for
    // a while, so an idle program does not hold a screenful of memory.
    static void dropKept();

    xcb_shm_seg_t id() const { return m_id; }
    // The memory, once this process has mapped every page of a new segment (see create()).
    unsigned char *data();

private:
    X11ShmSegment() = default;
    static X11ShmSegment *create(xcb_connection_t *conn, std::size_t size);
    // With the lock held: whether the kept segment is free for size bytes on conn, and that
    // segment marked busy when it is (else null).
    static bool keptFits(xcb_connection_t *conn, std::size_t size);
    static X11ShmSegment *takeKept(xcb_connection_t *conn, std::size_t size);
    void destroy();

    xcb_connection_t *m_conn = nullptr;
    xcb_shm_seg_t m_id = 0;
    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    bool m_busy = false;
    PagePrefault m_mapping; // maps the pages of a new segment while the server fills them
};
