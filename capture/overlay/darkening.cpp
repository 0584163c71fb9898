/*
 * Blends black over pixels in integer arithmetic: each channel is multiplied down, then the
 * shade's alpha is added. darkenRow() takes four pixels at a time where SSE2 exists and leaves the
 * remainder to darkened(); both round alike, so the join does not show.
 */
#include "capture/overlay/darkening.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Darkening {

namespace {

constexpr quint32 kShadeColour = quint32(kShade) << 24; // premultiplied black
constexpr quint32 kKeep = 255 - kShade;

// Every channel times kKeep / 255, rounded as Qt rounds it; two channels per multiplication.
constexpr quint32 scaled(quint32 pixel)
{
    // A product is at most 255 * 155 = 39525 and fits 16 bits, so blue cannot carry into red. A
    // channel of 200 gives 31000, then 31000 + 121 + 128 = 31249, whose high byte is 122.
    quint32 redBlue = (pixel & 0xff00ffu) * kKeep;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    quint32 alphaGreen = ((pixel >> 8) & 0xff00ffu) * kKeep;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return alphaGreen | redBlue;
}

} // namespace

// Opaque alpha scales to 155, and adding 100 makes it 255 again.
QRgb darkened(QRgb colour) { return kShadeColour + scaled(colour); }

void darkenRow(const QRgb *source, QRgb *target, int count)
{
    int i = 0;
#if defined(__SSE2__)
    // The same arithmetic four pixels at a time, each channel in a 16-bit lane.
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i keep = _mm_set1_epi16(kKeep);
    const __m128i half = _mm_set1_epi16(0x80);
    const __m128i shade = _mm_set1_epi32(int(kShadeColour));
    // With count 10, two rounds run and two pixels remain.
    for (; i + 4 <= count; i += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(source + i));
        __m128i redBlue = _mm_mullo_epi16(_mm_and_si128(pixels, lowBytes), keep);
        __m128i alphaGreen = _mm_mullo_epi16(_mm_srli_epi16(pixels, 8), keep);
        redBlue = _mm_add_epi16(_mm_add_epi16(redBlue, _mm_srli_epi16(redBlue, 8)), half);
        alphaGreen = _mm_add_epi16(_mm_add_epi16(alphaGreen, _mm_srli_epi16(alphaGreen, 8)), half);
        const __m128i result =
            _mm_or_si128(_mm_andnot_si128(lowBytes, alphaGreen), _mm_srli_epi16(redBlue, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + i), _mm_add_epi8(result, shade));
    }
#endif
    for (; i < count; ++i)
        target[i] = darkened(source[i]);
}

} // namespace Darkening
