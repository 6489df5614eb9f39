#pragma once

// Base-2 logarithm of positive normal doubles, the same in scalar code and in SIMD lanes
// (log2Lanes in DetectorLaneKernel.h): every lane takes exactly the scalar's IEEE operations,
// so all give identical bits on every machine (unlike the C library, whose log2 may round differently with and
// without fused multiply-add). Within about one unit in the last place of std::log2.
//
// x = 2^e · m with m in (√½, √2]; log2 m = (2/ln 2)·atanh t, t = (m − 1)/(m + 1), |t| < 0.172,
// summed as the odd series t + t³/3 + … + t¹⁹/19, whose next term is below 1e-17 of the sum.
// Scalar and lane forms group the sums identically.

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

} // namespace qiv
