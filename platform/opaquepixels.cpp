#include "platform/opaquepixels.h"

#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// Two pixels per step keeps this at memory speed.
void makeOpaqueRun(unsigned char *data, std::size_t pixels)
{
    // Covers bytes 3 and 7 of the pair on a little-endian machine.
    constexpr std::uint64_t kAlpha = 0xff000000ff000000ull;
    std::size_t i = 0;
    for (; i + 2 <= pixels; i += 2) {
        // memcpy makes the 8-byte access valid at any alignment.
        std::uint64_t pair;
        std::memcpy(&pair, data + i * 4, 8);
        pair |= kAlpha;
        std::memcpy(data + i * 4, &pair, 8);
    }
    if (i < pixels)
        data[i * 4 + 3] = 0xff;
}

} // namespace

void makeOpaque(unsigned char *data, std::size_t pixels)
{
    constexpr std::size_t kWorthASecondThread = std::size_t(1) << 20;
    if (pixels < kWorthASecondThread) {
        makeOpaqueRun(data, pixels);
        return;
    }
    // With 1,048,577 pixels the helper gets 524,288 and this thread 524,289; the halves share no
    // byte, so no lock is needed.
    const std::size_t half = pixels / 2;
    std::thread helper(makeOpaqueRun, data, half);
    makeOpaqueRun(data + half * 4, pixels - half);
    helper.join();
}

bool allOpaque(const unsigned char *data, std::size_t pixels)
{
    // A bit that is 0 in one alpha stays 0 in the result; no pixels at all count as opaque.
    unsigned char alphas = 0xff;
    for (std::size_t i = 0; i < pixels; ++i)
        alphas &= data[i * 4 + 3];
    return alphas == 0xff;
}
