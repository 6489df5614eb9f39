#pragma once

// Base-2 logarithm of positive normal doubles, the same in scalar code and in two-lane SSE2
// registers: every lane takes exactly the scalar's IEEE operations, so both give identical
// bits on every machine (unlike the C library, whose log2 may round differently with and
// without fused multiply-add). Within about one unit in the last place of std::log2.
//
// x = 2^e · m with m in (√½, √2]; log2 m = (2/ln 2)·atanh t, t = (m − 1)/(m + 1), |t| < 0.172,
// summed as the odd series t + t³/3 + … + t¹⁹/19, whose next term is below 1e-17 of the sum.
// Scalar and paired forms group the sums identically.

#include "SamplePair.h"

#include <cstdint>
#include <cstring>

namespace qiv
{
namespace log2detail
{
constexpr double twoOverLn2 = 2.8853900817779268;  // 2 / ln 2
constexpr double sqrtTwo = 1.4142135623730951;
constexpr double series[10] = { twoOverLn2,        twoOverLn2 / 3.0,  twoOverLn2 / 5.0,  twoOverLn2 / 7.0,
                                twoOverLn2 / 9.0,  twoOverLn2 / 11.0, twoOverLn2 / 13.0, twoOverLn2 / 15.0,
                                twoOverLn2 / 17.0, twoOverLn2 / 19.0 };
constexpr std::uint64_t mantissaBits = 0x000FFFFFFFFFFFFFull;
constexpr std::uint64_t oneBits = 0x3FF0000000000000ull;
} // namespace log2detail

/** log2 of a positive normal finite x (callers keep x within 1e-300 … 1e300). */
inline double log2Of (double x) noexcept
{
    using namespace log2detail;
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    double e = (double) (std::int32_t) (bits >> 52) - 1023.0;
    const std::uint64_t mBits = (bits & mantissaBits) | oneBits;
    double m;
    std::memcpy (&m, &mBits, sizeof m);
    const bool high = m > sqrtTwo;
    m = high ? m * 0.5 : m;
    e = e + (high ? 1.0 : 0.0);
    const double t = (m - 1.0) / (m + 1.0);
    // The series in s = t², in Estrin's order: short dependency chains keep the latency low.
    const double s = t * t, s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const double p01 = series[0] + series[1] * s, p23 = series[2] + series[3] * s;
    const double p45 = series[4] + series[5] * s, p67 = series[6] + series[7] * s;
    const double p89 = series[8] + series[9] * s;
    const double p = (p01 + p23 * s2) + (p45 + p67 * s2) * s4 + p89 * s8;
    return e + t * p;
}

#if QIV_SSE2_PAIR
/** log2Of on both lanes. */
inline __m128d log2Of (__m128d x) noexcept
{
    using namespace log2detail;
    const __m128i bits = _mm_castpd_si128 (x);
    // The biased exponents sit in the low halves of the two 64-bit lanes; gather them for the
    // 32-bit conversion.
    const __m128i exponents = _mm_shuffle_epi32 (_mm_srli_epi64 (bits, 52), _MM_SHUFFLE (3, 1, 2, 0));
    __m128d e = _mm_sub_pd (_mm_cvtepi32_pd (exponents), _mm_set1_pd (1023.0));
    const __m128i mBits = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi64x ((long long) mantissaBits)),
                                        _mm_set1_epi64x ((long long) oneBits));
    __m128d m = _mm_castsi128_pd (mBits);
    const __m128d high = _mm_cmpgt_pd (m, _mm_set1_pd (sqrtTwo));
    m = _mm_or_pd (_mm_and_pd (high, _mm_mul_pd (m, _mm_set1_pd (0.5))), _mm_andnot_pd (high, m));
    e = _mm_add_pd (e, _mm_and_pd (high, _mm_set1_pd (1.0)));
    const __m128d one = _mm_set1_pd (1.0);
    const __m128d t = _mm_div_pd (_mm_sub_pd (m, one), _mm_add_pd (m, one));
    const __m128d s = _mm_mul_pd (t, t);
    const __m128d s2 = _mm_mul_pd (s, s);
    const __m128d s4 = _mm_mul_pd (s2, s2);
    const __m128d s8 = _mm_mul_pd (s4, s4);
    auto term = [s] (int i) { return _mm_add_pd (_mm_set1_pd (series[i]), _mm_mul_pd (_mm_set1_pd (series[i + 1]), s)); };
    const __m128d p0to3 = _mm_add_pd (term (0), _mm_mul_pd (term (2), s2));
    const __m128d p4to7 = _mm_add_pd (term (4), _mm_mul_pd (term (6), s2));
    const __m128d p = _mm_add_pd (_mm_add_pd (p0to3, _mm_mul_pd (p4to7, s4)), _mm_mul_pd (term (8), s8));
    return _mm_add_pd (e, _mm_mul_pd (t, p));
}
#endif
} // namespace qiv
