#pragma once

// Two independent doubles in one SSE2 register, with the few operations the detector kernel
// uses. Every lane takes exactly the IEEE operation named, so lanes match scalar code bit for bit.

#include "SamplePair.h"

#include <cstdint>

namespace qiv
{
#if QIV_SSE2_PAIR
struct Lanes2
{
    static constexpr int width = 2;
    __m128d v;

    static Lanes2 splat (double x) noexcept { return { _mm_set1_pd (x) }; }
    static Lanes2 zero() noexcept { return { _mm_setzero_pd() }; }
    static Lanes2 allBits() noexcept { return { _mm_castsi128_pd (_mm_set1_epi64x (-1)) }; }
    static Lanes2 load (const double* aligned) noexcept { return { _mm_load_pd (aligned) }; }
    static Lanes2 bitMask (const std::int64_t* aligned) noexcept
    {
        return { _mm_castsi128_pd (_mm_load_si128 (reinterpret_cast<const __m128i*> (aligned))) };
    }
    void store (double* aligned) const noexcept { _mm_store_pd (aligned, v); }

    friend Lanes2 operator+ (Lanes2 a, Lanes2 b) noexcept { return { _mm_add_pd (a.v, b.v) }; }
    friend Lanes2 operator- (Lanes2 a, Lanes2 b) noexcept { return { _mm_sub_pd (a.v, b.v) }; }
    friend Lanes2 operator* (Lanes2 a, Lanes2 b) noexcept { return { _mm_mul_pd (a.v, b.v) }; }
    friend Lanes2 operator/ (Lanes2 a, Lanes2 b) noexcept { return { _mm_div_pd (a.v, b.v) }; }
    friend Lanes2 operator& (Lanes2 a, Lanes2 b) noexcept { return { _mm_and_pd (a.v, b.v) }; }
    friend Lanes2 operator| (Lanes2 a, Lanes2 b) noexcept { return { _mm_or_pd (a.v, b.v) }; }
    /** ~a & b */
    friend Lanes2 andNot (Lanes2 a, Lanes2 b) noexcept { return { _mm_andnot_pd (a.v, b.v) }; }
    /** As minsd: b when either is NaN. */
    friend Lanes2 min (Lanes2 a, Lanes2 b) noexcept { return { _mm_min_pd (a.v, b.v) }; }
    friend Lanes2 max (Lanes2 a, Lanes2 b) noexcept { return { _mm_max_pd (a.v, b.v) }; }
    friend Lanes2 lessOrEqual (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmple_pd (a.v, b.v) }; }
    friend Lanes2 greaterOrEqual (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpge_pd (a.v, b.v) }; }
    friend Lanes2 lessThan (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmplt_pd (a.v, b.v) }; }
    friend Lanes2 greaterThan (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpgt_pd (a.v, b.v) }; }
    /** True where a ≠ b or either is NaN. */
    friend Lanes2 notEqual (Lanes2 a, Lanes2 b) noexcept { return { _mm_cmpneq_pd (a.v, b.v) }; }
    /** Bit k set when lane k's sign bit is (all-ones masks read as set). */
    friend int signBits (Lanes2 a) noexcept { return _mm_movemask_pd (a.v); }

    /** The biased exponent field of each lane (positive finite input), as a double. */
    friend Lanes2 exponentField (Lanes2 x) noexcept
    {
        // The exponents sit in the low halves of the two 64-bit lanes; gather them for the
        // 32-bit conversion.
        const __m128i shifted = _mm_srli_epi64 (_mm_castpd_si128 (x.v), 52);
        return { _mm_cvtepi32_pd (_mm_shuffle_epi32 (shifted, _MM_SHUFFLE (3, 1, 2, 0))) };
    }
    /** Each lane's mantissa bits under the exponent of 1: a value in [1, 2). */
    friend Lanes2 mantissaInOneToTwo (Lanes2 x) noexcept
    {
        const __m128i bits = _mm_castpd_si128 (x.v);
        return { _mm_castsi128_pd (_mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x (0x000FFFFFFFFFFFFFll)),
                                                 _mm_set1_epi64x (0x3FF0000000000000ll))) };
    }
};
#endif
} // namespace qiv
