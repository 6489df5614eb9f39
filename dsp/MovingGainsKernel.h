#pragma once

// The lane passes of MovingGains, written once for any lane type V (Lanes.h; Lanes4 in
// LanesAvx2.cpp). Templates only, so that each is built where it is instantiated.

#include "BellLanes.h"
#include "DesignAmplitude.h"
#include "Lanes.h"
#include "MovingGains.h"
#include "MovingSections.h"
#include "SmoothedBiquad.h"

namespace qiv
{
/** smoothTowards and its snap, per lane; false where a taken lane reaches exactly 0 dB. */
template <typename V>
inline bool smoothMovingGainLanes (MovingGains& m, double controlSmoothing) noexcept
{
    const V c = V::splat (controlSmoothing), snap = V::splat (1e-12), zero = V::zero();
    V atZero = zero;
    for (int i = 0; i < m.rows; i += V::width)
    {
        const V g = V::load (m.gainDb + i), t = V::load (m.gainTarget + i);
        const V v = g + (t - g) * c;
        const V next = selectLanes (lessThan (absLanes (v - t), snap), t, v);
        next.store (m.nextGainDb + i);
        atZero = atZero | (V::load (m.taken + i) & andNot (notEqual (next, zero), V::allBits()));
    }
    return signBits (atZero) == 0;
}

/** The design where the gain moved (designBiquad's clamp, designBell), setTarget of the main
    stages from rest (no change when the design equals the coefficients in use) and the record
    of the period (recordMovingBand), per lane. */
template <typename V>
inline void stepMovingGainLanes (MovingGains& m, MovingSections& sec, int period) noexcept
{
    auto& rec = sec.period[period];
    const V top = V::splat (maxDesignGainDb), bottom = V::splat (-maxDesignGainDb);
    const V perStep = V::splat (1.0 / SmoothedBiquad::rampSteps), noStep = V::splat (-0.0);
    constexpr int everyLane = (1 << V::width) - 1;
    for (int i = 0; i < m.rows; i += V::width)
    {
        const V taken = V::load (m.taken + i);
        const int takenLanes = signBits (taken);
        if (takenLanes == 0)
            continue;
        const V smoothed = V::load (m.nextGainDb + i);
        const V g = smoothed + V::load (m.dynamicGainDb + i);  // + 0 for a band that is not dynamic, as its own step adds
        const V designed = V::load (m.designedGainDb + i);
        const V redesign = taken & notEqual (g, designed);
        const V clamped = selectLanes (greaterThan (g, top), top, selectLanes (lessThan (g, bottom), bottom, g));
        const auto bell = designBellLanes (V::load (m.cosine + i), V::load (m.alpha + i), designAmplitudeLanes (clamped));
        const V design[5] { bell.b0, bell.b1, bell.b2, bell.a1, bell.a2 };
        V current[5], moved = V::zero();
        for (int f = 0; f < 5; ++f)
        {
            current[f] = V::load (m.current[f] + i);
            moved = moved | notEqual (design[f], current[f]);
        }
        const V ramps = redesign & moved;
        for (int f = 0; f < 5; ++f)
        {
            const V step = (design[f] - current[f]) * perStep;
            // Rows of slots not taken keep what their bands recorded.
            const V restStep = takenLanes == everyLane ? noStep : selectLanes (taken, noStep, V::load (rec.step[f] + i));
            const V restTarget = takenLanes == everyLane ? current[f]
                                                         : selectLanes (taken, current[f], V::load (rec.target[f] + i));
            selectLanes (ramps, step, restStep).store (rec.step[f] + i);
            selectLanes (ramps, design[f], restTarget).store (rec.target[f] + i);
            selectLanes (ramps, design[f], current[f]).store (m.current[f] + i);
        }
        selectLanes (ramps, V::splat ((double) period), V::load (m.lastRamp + i)).store (m.lastRamp + i);
        selectLanes (redesign, g, designed).store (m.designedGainDb + i);
        const V before = V::load (m.gainDb + i);
        selectLanes (taken, before, V::load (m.gainBefore + i)).store (m.gainBefore + i);
        selectLanes (taken, smoothed, before).store (m.gainDb + i);
    }
}
} // namespace qiv
