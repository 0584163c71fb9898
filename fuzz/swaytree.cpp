// sway's tree (GET_TREE), read for its windows and for the focused one.
#include "platform/wayland/swaytree.h"
#include "platform/wayland/swayfocus.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Emptiness is left to the caller, because only listed windows must have an area.
void checkInside(const QRect &frame, const QRect &desktop)
{
    if (!desktop.contains(frame))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray tree(reinterpret_cast<const char *>(data), qsizetype(size));
    // Both readers get the same bytes, once with the desktop at the origin and once with negative
    // coordinates.
    for (const QRect &desktop : {QRect(0, 0, 1920, 1080), QRect(-3840, -200, 7680, 2360)}) {
        for (const QRect &frame : SwayTree::windowsIn(tree, 4242, desktop)) {
            if (frame.isEmpty())
                std::abort();
            checkInside(frame, desktop);
        }
        // No focused window, or an empty rectangle for it, is an accepted result.
        if (const std::optional<QRect> focused = SwayFocus::focusedInTree(tree, desktop);
            focused && !focused->isEmpty())
            checkInside(*focused, desktop);
    }
    return 0;
}
