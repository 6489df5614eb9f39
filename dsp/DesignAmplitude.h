#pragma once

// A = 10^(gainDb/40), the amplitude term of the Bell and shelf designs, the same in scalar code
// and in SIMD lanes: every lane takes exactly the scalar's IEEE operations (no table, no branch),
// so all give identical bits on every machine, unlike the C library's pow, which is also several
// times slower and runs at every control step of every gliding, dynamic band and spectral cell.
//
// A = e^(8w)  with w = (gainDb/40)·(ln 10 / 8); for designed gains (±48 dB) |w| < 0.346, where
// the Taylor series of e^w to w¹³/13! leaves a remainder below 1e-17; three squarings give e^(8w).
// Within a few units in the last place of std::pow (about 1e-14 dB in the designed gain), and
// exactly 1 at 0 dB, so a Bell or shelf at 0 dB keeps its numerator equal to its denominator.

#include "Lanes.h"

namespace qiv
{
namespace amplitudedetail
{
constexpr double lnTenOverEight = 0.28782313662425574;  // ln 10 / 8
constexpr double inverseFactorial[14] = { 1.0,
                                          1.0,
                                          1.0 / 2.0,
                                          1.0 / 6.0,
                                          1.0 / 24.0,
                                          1.0 / 120.0,
                                          1.0 / 720.0,
                                          1.0 / 5040.0,
                                          1.0 / 40320.0,
                                          1.0 / 362880.0,
                                          1.0 / 3628800.0,
                                          1.0 / 39916800.0,
                                          1.0 / 479001600.0,
                                          1.0 / 6227020800.0 };

/** 1/i! + w/(i + 1)!, two terms of the series; a function rather than a lambda, which the
    compiler would build on its own, without the lanes' instructions inlined. */
template <typename V>
[[gnu::always_inline]] inline V seriesPair (int i, V w) noexcept
{
    return V::splat (inverseFactorial[i]) + V::splat (inverseFactorial[i + 1]) * w;
}
} // namespace amplitudedetail

/** 10^(gainDb/40) on every lane, for |gainDb| up to the design clamp of 48 dB. */
template <typename V>
[[gnu::always_inline]] inline V designAmplitudeLanes (V gainDb) noexcept
{
    using namespace amplitudedetail;
    const V w = (gainDb / V::splat (40.0)) * V::splat (lnTenOverEight);
    // e^w in Estrin's order: short dependency chains keep the latency low.
    const V w2 = w * w;
    const V w4 = w2 * w2;
    const V w8 = w4 * w4;
    const V p0to3 = seriesPair<V> (0, w) + seriesPair<V> (2, w) * w2;
    const V p4to7 = seriesPair<V> (4, w) + seriesPair<V> (6, w) * w2;
    const V p8to11 = seriesPair<V> (8, w) + seriesPair<V> (10, w) * w2;
    const V p12to13 = seriesPair<V> (12, w);
    const V e = (p0to3 + p4to7 * w4) + (p8to11 + p12to13 * w4) * w8;
    const V e2 = e * e;
    const V e4 = e2 * e2;
    return e4 * e4;
}

/** 10^(gainDb/40), the scalar form of designAmplitudeLanes (the same bits). */
inline double designAmplitude (double gainDb) noexcept
{
    return designAmplitudeLanes (Lanes1 { gainDb }).v;
}
} // namespace qiv
