#pragma once

// Eight doubles in an AVX-512 register with the lane interface of Lanes.h. Include this only
// between a "#pragma GCC target" switch that enables AVX-512F (LanesAvx512.cpp) and after every
// header with non-template code, for the reasons given in Lanes4.h. Masks stay lanes with all
// bits set or clear, as in every other lane type: comparisons widen their mask registers into
// such lanes, and selections read them back. Every lane takes exactly the IEEE operation named.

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
    void store (double* p) const noexcept;
};

inline Lanes8 Lanes8::splat (double x) noexcept { return { _mm512_set1_pd (x) }; }
inline Lanes8 Lanes8::zero() noexcept { return { _mm512_setzero_pd() }; }
inline Lanes8 Lanes8::allBits() noexcept { return { _mm512_castsi512_pd (_mm512_set1_epi64 (-1)) }; }
inline Lanes8 Lanes8::load (const double* p) noexcept { return { _mm512_loadu_pd (p) }; }
inline void Lanes8::store (double* p) const noexcept { _mm512_storeu_pd (p, v); }

inline __m512i bitsOf8 (Lanes8 a) noexcept { return _mm512_castpd_si512 (a.v); }
inline Lanes8 fromBits8 (__m512i b) noexcept { return { _mm512_castsi512_pd (b) }; }
/** A mask register as lanes with all bits set or clear. */
inline Lanes8 maskLanes8 (__mmask8 k) noexcept { return fromBits8 (_mm512_maskz_mov_epi64 (k, _mm512_set1_epi64 (-1))); }

inline Lanes8 operator+ (Lanes8 a, Lanes8 b) noexcept { return { _mm512_add_pd (a.v, b.v) }; }
inline Lanes8 operator- (Lanes8 a, Lanes8 b) noexcept { return { _mm512_sub_pd (a.v, b.v) }; }
inline Lanes8 operator* (Lanes8 a, Lanes8 b) noexcept { return { _mm512_mul_pd (a.v, b.v) }; }
inline Lanes8 operator/ (Lanes8 a, Lanes8 b) noexcept { return { _mm512_div_pd (a.v, b.v) }; }
inline Lanes8 operator& (Lanes8 a, Lanes8 b) noexcept { return fromBits8 (_mm512_and_si512 (bitsOf8 (a), bitsOf8 (b))); }
inline Lanes8 operator| (Lanes8 a, Lanes8 b) noexcept { return fromBits8 (_mm512_or_si512 (bitsOf8 (a), bitsOf8 (b))); }
inline Lanes8 operator^ (Lanes8 a, Lanes8 b) noexcept { return fromBits8 (_mm512_xor_si512 (bitsOf8 (a), bitsOf8 (b))); }
inline Lanes8 andNot (Lanes8 a, Lanes8 b) noexcept { return fromBits8 (_mm512_andnot_si512 (bitsOf8 (a), bitsOf8 (b))); }
// As minpd and maxpd: the second operand where either is NaN.
inline Lanes8 min (Lanes8 a, Lanes8 b) noexcept { return { _mm512_min_pd (a.v, b.v) }; }
inline Lanes8 max (Lanes8 a, Lanes8 b) noexcept { return { _mm512_max_pd (a.v, b.v) }; }
// The predicates of the other lane types, NaN included.
inline Lanes8 lessOrEqual (Lanes8 a, Lanes8 b) noexcept { return maskLanes8 (_mm512_cmp_pd_mask (a.v, b.v, _CMP_LE_OS)); }
inline Lanes8 greaterOrEqual (Lanes8 a, Lanes8 b) noexcept { return maskLanes8 (_mm512_cmp_pd_mask (a.v, b.v, _CMP_GE_OS)); }
inline Lanes8 lessThan (Lanes8 a, Lanes8 b) noexcept { return maskLanes8 (_mm512_cmp_pd_mask (a.v, b.v, _CMP_LT_OS)); }
inline Lanes8 greaterThan (Lanes8 a, Lanes8 b) noexcept { return maskLanes8 (_mm512_cmp_pd_mask (a.v, b.v, _CMP_GT_OS)); }
inline Lanes8 notEqual (Lanes8 a, Lanes8 b) noexcept { return maskLanes8 (_mm512_cmp_pd_mask (a.v, b.v, _CMP_NEQ_UQ)); }
inline int signBits (Lanes8 a) noexcept { return (int) _mm512_cmplt_epi64_mask (bitsOf8 (a), _mm512_setzero_si512()); }
// Masks are all ones or all zeros per lane, so testing for any set bit selects as the bit operations do.
inline Lanes8 selectLanes (Lanes8 mask, Lanes8 a, Lanes8 b) noexcept
{
    return { _mm512_mask_blend_pd (_mm512_test_epi64_mask (bitsOf8 (mask), bitsOf8 (mask)), b.v, a.v) };
}
inline Lanes8 absLanes (Lanes8 v) noexcept { return andNot (Lanes8::splat (-0.0), v); }
inline Lanes8 exponentField (Lanes8 x) noexcept
{
    return { _mm512_cvtepi32_pd (_mm512_cvtepi64_epi32 (_mm512_srli_epi64 (bitsOf8 (x), 52))) };
}
inline Lanes8 mantissaInOneToTwo (Lanes8 x) noexcept
{
    return fromBits8 (_mm512_or_si512 (_mm512_and_si512 (bitsOf8 (x), _mm512_set1_epi64 (0x000FFFFFFFFFFFFFll)),
                                       _mm512_set1_epi64 (0x3FF0000000000000ll)));
}
} // namespace
} // namespace qiv
