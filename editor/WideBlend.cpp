/*
 * Blends one repeating colour pattern over a byte buffer 32 bytes at a step with AVX2, behind a
 * processor check made once. Each step widens both 16-byte halves to 16-bit lanes and multiplies
 * the destination by inverse, keeping the high byte. It then adds the source and packs back with
 * unsigned saturation, so a sum above 255 stays 255.
 */
#include "WideBlend.h"

#if QIV_WIDE_BLEND
 #include <immintrin.h>

namespace wideblend
{
bool available() noexcept
{
    static const bool has = __builtin_cpu_supports ("avx2");
    return has;
}

__attribute__ ((target ("avx2")))
int blendUniform32 (std::uint8_t* d, int total, const std::uint8_t* pattern, int period, std::uint16_t inverse) noexcept
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i scale = _mm256_set1_epi16 ((short) inverse);
    int i = 0;
    for (int phase = 0; i + 32 <= total; i += 32)
    {
        const __m256i dest = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (d + i));
        const __m256i src = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (pattern + phase));
        // Unpacking and packing work within each 16-byte half alike: the bytes keep their places.
        const __m256i low = _mm256_add_epi16 (_mm256_unpacklo_epi8 (src, zero),
                                              _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpacklo_epi8 (dest, zero), scale), 8));
        const __m256i high = _mm256_add_epi16 (_mm256_unpackhi_epi8 (src, zero),
                                               _mm256_srli_epi16 (_mm256_mullo_epi16 (_mm256_unpackhi_epi8 (dest, zero), scale), 8));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (d + i), _mm256_packus_epi16 (low, high));
        // phase walks the pattern in 32-byte steps and wraps when it reaches period, so period
        // must be a multiple of 32: with period 64 the steps read offsets 0, 32, 0, 32.
        phase = phase + 32 == period ? 0 : phase + 32;
    }
    // Fewer than 32 bytes are left for the caller: total 100 returns 96.
    return i;
}
} // namespace wideblend
#endif
