#pragma once

// The gain computer of dynamic bands and detected cells, written once for any lane type V
// (Lanes.h): Lanes1 in the one-band paths, wider lanes in the lane kernels. Templates only, for
// the reason given in DetectorLaneKernel.h. Each lane takes the scalar form's operations in the
// scalar form's order, so every width gives the same bits.

#include "Dynamics.h"
#include "Lanes.h"
#include "Log2.h"

namespace qiv
{
/** log2Of on every lane, with the scalar's operations in the scalar's order (Log2.h). */
template <typename V>
V log2Lanes (V x) noexcept
{
    using namespace log2detail;
    auto bits = [] (std::uint64_t b) { return V::splat (lanebits::fromBits (b)); };
    const V rounded = addBits (x, bits (halfSixteenth));
    const V e = exponentField (rounded) - V::splat (1023.0);
    const V m = subtractBits (x, subtractBits (rounded & bits (exponentBits), bits (oneBits)));
    const V c = (rounded & bits (leadingBits)) | bits (oneBits);
    const V t = (m - c) / (m + c);
    const V p = seriesSum (t * t, [] (double v) { return V::splat (v); });
    return (e + byLeadingMantissa (rounded, leadingLog2)) + (byLeadingMantissa (rounded, leadingLog2Rest) + t * p);
}

/** How far into its range the gain computer goes for a detected power (mean square): 0 at or
    below the threshold, 1 from kneeTop (12 dB above it) up, linear in dB between. The level in
    dB is taken through the engine's log2 (kneeDbPerOctave), and only when some lane lies inside
    the knee. thresholdInKnee is the threshold in dB over the knee width. Always inlined, so
    that the logarithms of callers that take many at once overlap. */
template <typename V>
[[gnu::always_inline]] inline V kneeAmountLanes (V envelope, V thresholdPower, V kneeTop, V thresholdInKnee) noexcept
{
    constexpr int allLanes = (1 << V::width) - 1;
    const V one = V::splat (1.0);
    V amount = V::zero();
    if ((lessOrEqualBits (envelope, thresholdPower) | greaterOrEqualBits (envelope, kneeTop)) != allLanes)
    {
        const V level = log2Lanes (max (envelope, V::splat (1e-20)));
        amount = min (one, max (V::zero(), level * V::splat (kneeDbPerOctave) - thresholdInKnee));  // as std::clamp
    }
    // 1 from the top, 0 at or below the threshold (which wins), the clamped level between.
    amount = selectWhereAtLeast (envelope, kneeTop, one, amount);
    return selectWhereAtMost (envelope, thresholdPower, V::zero(), amount);
}

/** averagePower on every lane, its constants taken once: the mean square of both channels,
    capped (min gives the cap for a NaN or infinite sum, as the scalar test does), into the 2 ms
    average. */
template <typename V>
struct PowerAverageLanes
{
    V cap, newShare, half, keepShare;

    [[gnu::always_inline]] explicit PowerAverageLanes (double powerCoeff) noexcept
        : cap (V::splat (2.0 * maxDetectorPower)),
          newShare (V::splat (1.0 - powerCoeff)),
          half (V::splat (0.5)),
          keepShare (V::splat (powerCoeff))
    {
    }

    /** The envelope after one sample whose channels gave u0 and u1. */
    [[gnu::always_inline]] V next (V envelope, V u0, V u1) const noexcept
    {
        const V sum = min (u0 * u0 + u1 * u1, cap);
        return (sum * newShare) * half + keepShare * envelope;
    }
};

/** The one-pole follower of a dynamic gain: attack while the target lies further from 0 dB than
    the gain, release otherwise. */
template <typename V>
V followGainLanes (V gainDb, V targetDb, V attackCoeff, V releaseCoeff) noexcept
{
    const V a = selectLanes (greaterThan (absLanes (targetDb), absLanes (gainDb)), attackCoeff, releaseCoeff);
    return (V::splat (1.0) - a) * targetDb + a * gainDb;
}

/** value, or to where value lies within 1e-12 of it. */
template <typename V>
V snapLanes (V value, V to) noexcept
{
    return selectLanes (lessThan (absLanes (value - to), V::splat (1e-12)), to, value);
}
} // namespace qiv
