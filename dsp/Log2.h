#pragma once

// Base-2 logarithm of positive normal doubles, the same in scalar code and in SIMD lanes
// (log2Lanes in GainComputerLanes.h): every lane takes exactly the scalar's IEEE operations,
// so all give identical bits on every machine (unlike the C library, whose log2 may round differently with and
// without fused multiply-add). Within a few units in the last place of std::log2, and exact at
// powers of two.
//
// x = 2^e · m with m in [31/32, 63/32): c is m rounded to the nearest sixteenth (c = 1 + k/16,
// k = 0 … 15), whose logarithm a table holds; then log2 m = log2 c + (2/ln 2)·atanh t with
// t = (m − c)/(m + c), |t| < 1/63, summed as the odd series t + t³/3 + … + t⁹/9, whose next term
// is below 1e-19 of the sum. The table replaces the longer series a single range would need; the
// rounding keeps values just below a power of two on c = 1, where the sum is the whole result.
// Scalar and lane forms take the same IEEE operations in the same order (the bit operations are
// exact).

#include <cstdint>
#include <cstring>

namespace qiv
{
namespace log2detail
{
constexpr double twoOverLn2 = 2.8853900817779268;  // 2 / ln 2
constexpr double series[5] = { twoOverLn2, twoOverLn2 / 3.0, twoOverLn2 / 5.0, twoOverLn2 / 7.0, twoOverLn2 / 9.0 };
constexpr std::uint64_t exponentBits = 0x7FF0000000000000ull;
constexpr std::uint64_t oneBits = 0x3FF0000000000000ull;
constexpr std::uint64_t leadingBits = 0x000F000000000000ull;  // the mantissa's four leading bits
constexpr std::uint64_t halfSixteenth = 0x0000800000000000ull;  // added to round them to nearest

/** log2 (1 + k/16), k = 0 … 15, as the nearest double and what remains of it: the remainder
    keeps small results (x near 1, where e and the entry nearly cancel or the entry is small)
    within a few units in their last place. */
alignas (64) constexpr double leadingLog2[16] = {
    0.0,                0.0874628412503394, 0.16992500144231237, 0.2479275134435855,
    0.32192809488736235, 0.3923174227787603, 0.45943161863729726, 0.5235619560570128,
    0.5849625007211562, 0.6438561897747247, 0.7004397181410922,  0.7548875021634686,
    0.8073549220576041, 0.8579809951275721, 0.9068905956085185,  0.9541963103868752
};
alignas (64) constexpr double leadingLog2Rest[16] = {
    0.0,                    6.765321226991275e-18,   -1.0448980122780218e-17, 3.8662183541602335e-18,
    -3.717019964142682e-19, -1.6328502208352762e-17, -3.8053583859449705e-19, 3.838472289082233e-17,
    -5.224490061390109e-18, -7.434039928285364e-19,  -2.2038346320583612e-17, -1.5673470184170328e-17,
    4.4407139084295174e-17, 3.2653869625311436e-17,  4.991495917345345e-17,   -3.7239566747188146e-17
};

/** The series' sum in s = t², in Estrin's order: short dependency chains keep the latency low. */
template <typename T, typename Splat>
T seriesSum (T s, Splat splat) noexcept
{
    const T s2 = s * s;
    return ((splat (series[0]) + splat (series[1]) * s) + (splat (series[2]) + splat (series[3]) * s) * s2)
           + splat (series[4]) * (s2 * s2);
}
} // namespace log2detail

/** log2 of a positive normal finite x (callers keep x within 1e-300 … 1e300). */
inline double log2Of (double x) noexcept
{
    using namespace log2detail;
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    const std::uint64_t rounded = bits + halfSixteenth;  // the leading bits (and the exponent) rounded to nearest
    const double e = (double) (std::int32_t) (rounded >> 52) - 1023.0;
    const std::uint64_t mBits = bits - ((rounded & exponentBits) - oneBits);
    const std::uint64_t cBits = (rounded & leadingBits) | oneBits;
    double m, c;
    std::memcpy (&m, &mBits, sizeof m);
    std::memcpy (&c, &cBits, sizeof c);
    const double t = (m - c) / (m + c);  // m − c is exact
    const double p = seriesSum (t * t, [] (double v) { return v; });
    const std::uint64_t k = (rounded >> 48) & 15;
    return (e + leadingLog2[k]) + (leadingLog2Rest[k] + t * p);
}

} // namespace qiv
