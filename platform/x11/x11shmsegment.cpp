#include "platform/x11/x11shmsegment.h"

#include "platform/idlememory.h"
#include "platform/x11/x11connection.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_mutex;
X11ShmSegment *g_kept = nullptr;       // guarded by g_mutex
xcb_connection_t *g_checked = nullptr; // the connection g_usable was found for
bool g_usable = false;

// The server can only map our memory when it runs on this machine. A local socket says so; a TCP
// connection may lead anywhere (ssh forwards displays through localhost), so it never shares.
bool isLocalConnection(xcb_connection_t *conn)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int fd = xcb_get_file_descriptor(conn);
    return getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0 &&
           address.ss_family == AF_UNIX;
}

bool sharedMemoryPossible(xcb_connection_t *conn)
{
    if (g_checked != conn) {
        g_checked = conn;
        const xcb_query_extension_reply_t *extension = xcb_get_extension_data(conn, &xcb_shm_id);
        g_usable = extension && extension->present && isLocalConnection(conn);
    }
    return g_usable;
}

} // namespace

X11ShmSegment *X11ShmSegment::create(xcb_connection_t *conn, std::size_t size)
{
    const int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (shmId == -1)
        return nullptr;
    void *address = shmat(shmId, nullptr, 0);
    if (address == reinterpret_cast<void *>(-1)) {
        shmctl(shmId, IPC_RMID, nullptr);
        return nullptr;
    }
    const xcb_shm_seg_t id = xcb_generate_id(conn);
    xcb_generic_error_t *error =
        xcb_request_check(conn, xcb_shm_attach_checked(conn, id, shmId, 0));
    // Both sides hold it now (or the server never will): the system frees it after the last detach,
    // even when this process dies.
    shmctl(shmId, IPC_RMID, nullptr);
    if (error) {
        std::free(error);
        shmdt(address);
        g_usable = false; // attaching fails the same way every time
        return nullptr;
    }
    auto *segment = new X11ShmSegment;
    segment->m_conn = conn;
    segment->m_id = id;
    segment->m_data = static_cast<unsigned char *>(address);
    segment->m_size = size;
    segment->m_mapping.start(segment->m_data, size);
    return segment;
}

unsigned char *X11ShmSegment::data()
{
    m_mapping.wait();
    return m_data;
}

void X11ShmSegment::destroy()
{
    m_mapping.wait();
    // After the application is gone its connection is closed, and the server let go already.
    if (X11Connection::connection() == m_conn) {
        xcb_shm_detach(m_conn, m_id);
        xcb_flush(m_conn);
    }
    shmdt(m_data);
    delete this;
}

bool X11ShmSegment::keptFits(xcb_connection_t *conn, std::size_t size)
{
    return g_kept && !g_kept->m_busy && g_kept->m_conn == conn && g_kept->m_size >= size;
}

X11ShmSegment *X11ShmSegment::takeKept(xcb_connection_t *conn, std::size_t size)
{
    if (!keptFits(conn, size))
        return nullptr;
    g_kept->m_busy = true;
    return g_kept;
}

bool X11ShmSegment::keeps(xcb_connection_t *conn, std::size_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return keptFits(conn, size);
}

X11ShmSegment *X11ShmSegment::acquireKept(xcb_connection_t *conn, std::size_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return takeKept(conn, size);
}

X11ShmSegment *X11ShmSegment::acquire(xcb_connection_t *conn, std::size_t size)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!sharedMemoryPossible(conn))
        return nullptr;
    if (X11ShmSegment *kept = takeKept(conn, size))
        return kept;
    X11ShmSegment *segment = create(conn, size);
    if (!segment)
        return nullptr;
    segment->m_busy = true;
    if (g_kept && !g_kept->m_busy) {
        g_kept->destroy(); // too small, or for a connection that is gone
        g_kept = nullptr;
    }
    if (!g_kept)
        g_kept = segment;
    return segment;
}

void X11ShmSegment::release(void *segment)
{
    auto *released = static_cast<X11ShmSegment *>(segment);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        released->m_busy = false;
        if (!g_kept)
            g_kept = released;
        else if (released != g_kept)
            released->destroy();
    }
    IdleMemory::dropWhenIdle(&X11ShmSegment::dropKept);
}

void X11ShmSegment::dropKept()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_kept && !g_kept->m_busy) {
        g_kept->destroy();
        g_kept = nullptr;
    }
}
