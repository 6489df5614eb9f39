#pragma once

// Four doubles in an AVX register with the lane interface of Lanes.h. Include this only between
// a "#pragma GCC target" switch that enables AVX2 (LanesAvx2.cpp, LanesAvx512.cpp) and after
// every header with non-template code: its functions are built for the processor the switch
// names, in a namespace of that unit's own, and must never be shared with code built for the
// baseline processor. Every lane takes exactly the IEEE operation named, like the other lanes.

#include "Lanes.h"

#include <cstdint>
#include <immintrin.h>

namespace qiv
{
namespace
{
// Defined outside the class: the target switch above reaches namespace-scope definitions only.
struct Lanes4
{
    static constexpr int width = 4;
    __m256d v;

    static Lanes4 splat (double x) noexcept;
    static Lanes4 zero() noexcept;
    static Lanes4 allBits() noexcept;
    static Lanes4 load (const double* aligned) noexcept;
    static Lanes4 bitMask (const std::int64_t* aligned) noexcept;
    static Lanes4 fromLaneBits (unsigned bits) noexcept;  // all bits on lane j where bit j is set
    void store (double* aligned) const noexcept;
};

inline Lanes4 Lanes4::splat (double x) noexcept { return { _mm256_set1_pd (x) }; }
inline Lanes4 Lanes4::zero() noexcept { return { _mm256_setzero_pd() }; }
inline Lanes4 Lanes4::allBits() noexcept { return { _mm256_castsi256_pd (_mm256_set1_epi64x (-1)) }; }
inline Lanes4 Lanes4::load (const double* p) noexcept { return { _mm256_loadu_pd (p) }; }
inline Lanes4 Lanes4::bitMask (const std::int64_t* aligned) noexcept
{
    return { _mm256_castsi256_pd (_mm256_load_si256 (reinterpret_cast<const __m256i*> (aligned))) };
}
inline Lanes4 Lanes4::fromLaneBits (unsigned bits) noexcept
{
    const __m256i lanes = _mm256_setr_epi64x (1, 2, 4, 8);
    const __m256i set = _mm256_and_si256 (_mm256_set1_epi64x ((long long) bits), lanes);
    return { _mm256_castsi256_pd (_mm256_cmpeq_epi64 (set, lanes)) };
}
inline void Lanes4::store (double* p) const noexcept { _mm256_storeu_pd (p, v); }

inline Lanes4 operator+ (Lanes4 a, Lanes4 b) noexcept { return { _mm256_add_pd (a.v, b.v) }; }
inline Lanes4 operator- (Lanes4 a, Lanes4 b) noexcept { return { _mm256_sub_pd (a.v, b.v) }; }
inline Lanes4 operator* (Lanes4 a, Lanes4 b) noexcept { return { _mm256_mul_pd (a.v, b.v) }; }
inline Lanes4 operator/ (Lanes4 a, Lanes4 b) noexcept { return { _mm256_div_pd (a.v, b.v) }; }
inline Lanes4 operator& (Lanes4 a, Lanes4 b) noexcept { return { _mm256_and_pd (a.v, b.v) }; }
inline Lanes4 operator| (Lanes4 a, Lanes4 b) noexcept { return { _mm256_or_pd (a.v, b.v) }; }
inline Lanes4 andNot (Lanes4 a, Lanes4 b) noexcept { return { _mm256_andnot_pd (a.v, b.v) }; }
inline Lanes4 min (Lanes4 a, Lanes4 b) noexcept { return { _mm256_min_pd (a.v, b.v) }; }
inline Lanes4 max (Lanes4 a, Lanes4 b) noexcept { return { _mm256_max_pd (a.v, b.v) }; }
// The ordered, signalling predicates: the SSE2 comparisons' results, NaN included.
inline Lanes4 lessOrEqual (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LE_OS) }; }
inline Lanes4 greaterOrEqual (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GE_OS) }; }
inline Lanes4 lessThan (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_LT_OS) }; }
inline Lanes4 greaterThan (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_GT_OS) }; }
inline Lanes4 notEqual (Lanes4 a, Lanes4 b) noexcept { return { _mm256_cmp_pd (a.v, b.v, _CMP_NEQ_UQ) }; }
inline int signBits (Lanes4 a) noexcept { return _mm256_movemask_pd (a.v); }
inline Lanes4 operator^ (Lanes4 a, Lanes4 b) noexcept { return { _mm256_xor_pd (a.v, b.v) }; }
// The shared lane helpers of Lanes.h again, built for AVX2: the templates there are built for the
// baseline processor, and overload resolution takes these exact matches instead.
// Masks are all ones or all zeros per lane, so a blend by sign bit selects as the bit operations do.
inline Lanes4 selectLanes (Lanes4 mask, Lanes4 a, Lanes4 b) noexcept { return { _mm256_blendv_pd (b.v, a.v, mask.v) }; }
inline Lanes4 absLanes (Lanes4 v) noexcept { return andNot (Lanes4::splat (-0.0), v); }
/** (pair0, pair1, v0, v1) */
inline Lanes4 shiftPairsIn (Lanes4 v, const double* pair) noexcept
{
    return { _mm256_insertf128_pd (_mm256_castpd128_pd256 (_mm_loadu_pd (pair)), _mm256_castpd256_pd128 (v.v), 1) };
}
/** (from2, from3, v0, v1) */
inline Lanes4 shiftPairsIn (Lanes4 v, Lanes4 from) noexcept { return { _mm256_permute2f128_pd (v.v, from.v, 0x03) }; }
inline void storeLastPair (Lanes4 v, double* out) noexcept { _mm_storeu_pd (out, _mm256_extractf128_pd (v.v, 1)); }
/** (from3, v0, v1, v2) */
inline Lanes4 shiftLaneIn (Lanes4 v, Lanes4 from) noexcept
{
    return { _mm256_shuffle_pd (_mm256_permute2f128_pd (v.v, from.v, 0x03), v.v, 0x5) };
}
/** (x, v0, v1, v2) */
inline Lanes4 shiftLaneIn (Lanes4 v, double x) noexcept { return shiftLaneIn (v, Lanes4::splat (x)); }
inline double lastLane (Lanes4 v) noexcept
{
    const __m128d high = _mm256_extractf128_pd (v.v, 1);
    return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
}

inline Lanes4 exponentField (Lanes4 x) noexcept
{
    const __m256i shifted = _mm256_srli_epi64 (_mm256_castpd_si256 (x.v), 52);
    const __m256i gathered = _mm256_permutevar8x32_epi32 (shifted, _mm256_setr_epi32 (0, 2, 4, 6, 0, 2, 4, 6));
    return { _mm256_cvtepi32_pd (_mm256_castsi256_si128 (gathered)) };
}
inline Lanes4 mantissaInOneToTwo (Lanes4 x) noexcept
{
    const __m256i bits = _mm256_castpd_si256 (x.v);
    return { _mm256_castsi256_pd (_mm256_or_si256 (_mm256_and_si256 (bits, _mm256_set1_epi64x (0x000FFFFFFFFFFFFFll)),
                                                   _mm256_set1_epi64x (0x3FF0000000000000ll))) };
}
inline Lanes4 addBits (Lanes4 a, Lanes4 b) noexcept
{
    return { _mm256_castsi256_pd (_mm256_add_epi64 (_mm256_castpd_si256 (a.v), _mm256_castpd_si256 (b.v))) };
}
inline Lanes4 subtractBits (Lanes4 a, Lanes4 b) noexcept
{
    return { _mm256_castsi256_pd (_mm256_sub_epi64 (_mm256_castpd_si256 (a.v), _mm256_castpd_si256 (b.v))) };
}
inline Lanes4 byLeadingMantissa (Lanes4 x, const double* table) noexcept
{
    const __m256i index = _mm256_and_si256 (_mm256_srli_epi64 (_mm256_castpd_si256 (x.v), 48), _mm256_set1_epi64x (15));
    return { _mm256_i64gather_pd (table, index, 8) };
}
} // namespace
} // namespace qiv
