// The window list that the program's KWin script sends.
#include "platform/wayland/kwinwindowlist.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkInside(const QRect &frame, const QRect &desktop)
{
    if (frame.isEmpty() || !desktop.contains(frame))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    // The second desktop starts left of and above the origin, so clipping that assumes a corner at
    // 0,0 shows up.
    for (const QRect &desktop : {QRect(0, 0, 1920, 1080), QRect(-3840, -200, 7680, 2360)}) {
        const std::optional<KWinWindowList::Windows> windows =
            KWinWindowList::parse(answer, 4242, desktop);
        // A refused answer leaves nothing to check.
        if (!windows)
            return 0;
        for (const QRect &frame : windows->topFirst)
            checkInside(frame, desktop);
        // The active window must be one of the listed frames, not merely lie inside the desktop.
        if (windows->active && !windows->topFirst.contains(*windows->active))
            std::abort();
    }
    return 0;
}
