#pragma once

// Eight doubles in an AVX-512 register with the lane interface of Lanes.h. Include this only
// between a "#pragma GCC target" switch that enables AVX-512F and AVX-512DQ (LanesAvx512.cpp)
// and after every header with non-template code, for the reasons given in Lanes4.h. Masks are
// lanes of all ones or all zeros, as in every other width: comparisons turn the processor's
// mask registers back into lanes. Every lane takes exactly the IEEE operation named.

#include "Lanes.h"

#include <cstdint>
#include <immintrin.h>

namespace qiv
{
namespace
{
struct Lanes8
{
    static constexpr int width = 8;
    __m512d v;

    static Lanes8 splat (double x) noexcept;
    static Lanes8 zero() noexcept;
    static Lanes8 allBits() noexcept;
    static Lanes8 load (const double* p) noexcept;
    static Lanes8 bitMask (const std::int64_t* p) noexcept;
    static Lanes8 fromLaneBits (unsigned bits) noexcept;  // all bits on lane j where bit j is set
    void store (double* p) const noexcept;
};

inline __m512i bitsOf (Lanes8 a) noexcept { return _mm512_castpd_si512 (a.v); }
inline Lanes8 fromBits (__m512i b) noexcept { return { _mm512_castsi512_pd (b) }; }
inline Lanes8 fromMask (__mmask8 m) noexcept { return fromBits (_mm512_movm_epi64 (m)); }

inline Lanes8 Lanes8::splat (double x) noexcept { return { _mm512_set1_pd (x) }; }
inline Lanes8 Lanes8::zero() noexcept { return { _mm512_setzero_pd() }; }
inline Lanes8 Lanes8::allBits() noexcept { return fromBits (_mm512_set1_epi64 (-1)); }
inline Lanes8 Lanes8::load (const double* p) noexcept { return { _mm512_loadu_pd (p) }; }
inline Lanes8 Lanes8::bitMask (const std::int64_t* p) noexcept { return fromBits (_mm512_loadu_si512 (p)); }
inline Lanes8 Lanes8::fromLaneBits (unsigned bits) noexcept { return fromMask ((__mmask8) bits); }
inline void Lanes8::store (double* p) const noexcept { _mm512_storeu_pd (p, v); }

inline Lanes8 operator+ (Lanes8 a, Lanes8 b) noexcept { return { _mm512_add_pd (a.v, b.v) }; }
inline Lanes8 operator- (Lanes8 a, Lanes8 b) noexcept { return { _mm512_sub_pd (a.v, b.v) }; }
inline Lanes8 operator* (Lanes8 a, Lanes8 b) noexcept { return { _mm512_mul_pd (a.v, b.v) }; }
inline Lanes8 operator/ (Lanes8 a, Lanes8 b) noexcept { return { _mm512_div_pd (a.v, b.v) }; }
inline Lanes8 operator& (Lanes8 a, Lanes8 b) noexcept { return { _mm512_and_pd (a.v, b.v) }; }
inline Lanes8 operator| (Lanes8 a, Lanes8 b) noexcept { return { _mm512_or_pd (a.v, b.v) }; }
inline Lanes8 operator^ (Lanes8 a, Lanes8 b) noexcept { return { _mm512_xor_pd (a.v, b.v) }; }
inline Lanes8 andNot (Lanes8 a, Lanes8 b) noexcept { return { _mm512_andnot_pd (a.v, b.v) }; }
// As minpd and maxpd of the narrower widths: the second operand where either is NaN.
inline Lanes8 min (Lanes8 a, Lanes8 b) noexcept { return { _mm512_min_pd (a.v, b.v) }; }
inline Lanes8 max (Lanes8 a, Lanes8 b) noexcept { return { _mm512_max_pd (a.v, b.v) }; }
// The ordered predicates, as in the narrower widths (false where either is NaN).
inline Lanes8 lessOrEqual (Lanes8 a, Lanes8 b) noexcept { return fromMask (_mm512_cmp_pd_mask (a.v, b.v, _CMP_LE_OS)); }
inline Lanes8 greaterOrEqual (Lanes8 a, Lanes8 b) noexcept
{
    return fromMask (_mm512_cmp_pd_mask (a.v, b.v, _CMP_GE_OS));
}
inline Lanes8 lessThan (Lanes8 a, Lanes8 b) noexcept { return fromMask (_mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OS)); }
inline Lanes8 greaterThan (Lanes8 a, Lanes8 b) noexcept { return fromMask (_mm512_cmp_pd_mask (a.v, b.v, _CMP_GT_OS)); }
inline Lanes8 notEqual (Lanes8 a, Lanes8 b) noexcept { return fromMask (_mm512_cmp_pd_mask (a.v, b.v, _CMP_NEQ_UQ)); }
inline int signBits (Lanes8 a) noexcept { return (int) _mm512_movepi64_mask (bitsOf (a)); }
// The shared helpers of Lanes.h built for this unit, as in Lanes4.h. Masks are whole lanes,
// so selecting by a lane's sign bit selects as the bit operations do.
inline Lanes8 selectLanes (Lanes8 mask, Lanes8 a, Lanes8 b) noexcept
{
    return { _mm512_mask_blend_pd (_mm512_movepi64_mask (bitsOf (mask)), b.v, a.v) };
}
// As Lanes.h's, choosing by the comparison's mask register (the same lanes, the same bits).
inline Lanes8 selectWhereGreater (Lanes8 a, Lanes8 b, Lanes8 x, Lanes8 y) noexcept
{
    return { _mm512_mask_blend_pd (_mm512_cmp_pd_mask (a.v, b.v, _CMP_GT_OS), y.v, x.v) };
}
inline Lanes8 zeroWhereLess (Lanes8 a, Lanes8 b, Lanes8 x) noexcept
{
    return { _mm512_mask_mov_pd (x.v, _mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OS), _mm512_setzero_pd()) };
}
inline Lanes8 selectWhereAtMost (Lanes8 a, Lanes8 b, Lanes8 x, Lanes8 y) noexcept
{
    return { _mm512_mask_blend_pd (_mm512_cmp_pd_mask (a.v, b.v, _CMP_LE_OS), y.v, x.v) };
}
inline Lanes8 selectWhereAtLeast (Lanes8 a, Lanes8 b, Lanes8 x, Lanes8 y) noexcept
{
    return { _mm512_mask_blend_pd (_mm512_cmp_pd_mask (a.v, b.v, _CMP_GE_OS), y.v, x.v) };
}
inline int lessOrEqualBits (Lanes8 a, Lanes8 b) noexcept { return (int) _mm512_cmp_pd_mask (a.v, b.v, _CMP_LE_OS); }
inline int greaterOrEqualBits (Lanes8 a, Lanes8 b) noexcept { return (int) _mm512_cmp_pd_mask (a.v, b.v, _CMP_GE_OS); }
inline Lanes8 absLanes (Lanes8 v) noexcept { return andNot (Lanes8::splat (-0.0), v); }
/** (x, v0, …, v6) */
inline Lanes8 shiftLaneIn (Lanes8 v, double x) noexcept
{
    return fromBits (_mm512_alignr_epi64 (bitsOf (v), bitsOf (Lanes8::splat (x)), 7));
}
inline double lastLane (Lanes8 v) noexcept
{
    const __m128d high = _mm512_extractf64x2_pd (v.v, 3);
    return _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
}

inline Lanes8 exponentField (Lanes8 x) noexcept
{
    // The field (0 … 2047 for a positive x) converts exactly from 64 bits, no narrowing first.
    return { _mm512_cvtepi64_pd (_mm512_srli_epi64 (bitsOf (x), 52)) };
}
inline Lanes8 mantissaInOneToTwo (Lanes8 x) noexcept
{
    return fromBits (_mm512_or_si512 (_mm512_and_si512 (bitsOf (x), _mm512_set1_epi64 (0x000FFFFFFFFFFFFFll)),
                                      _mm512_set1_epi64 (0x3FF0000000000000ll)));
}
inline Lanes8 addBits (Lanes8 a, Lanes8 b) noexcept
{
    return fromBits (_mm512_add_epi64 (bitsOf (a), bitsOf (b)));
}
inline Lanes8 subtractBits (Lanes8 a, Lanes8 b) noexcept
{
    return fromBits (_mm512_sub_epi64 (bitsOf (a), bitsOf (b)));
}
inline Lanes8 byLeadingMantissa (Lanes8 x, const double* table) noexcept
{
    // The permute reads only the index's low four bits: the exponent above them is ignored.
    const __m512i index = _mm512_srli_epi64 (bitsOf (x), 48);
    return { _mm512_permutex2var_pd (_mm512_loadu_pd (table), index, _mm512_loadu_pd (table + 8)) };
}
} // namespace
} // namespace qiv
