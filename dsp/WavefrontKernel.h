#pragma once

// The static sections' wavefront, written once for any lane type V (Lanes.h; Lanes4 in
// LanesAvx2.cpp): V::width consecutive sections share one register, lane j working on sample
// n − j, so that each step moves every sample of the register one section on. The register is
// filled and drained within the run. K registers of consecutive sections run side by side, each
// W steps behind the one before, which has just written the sample it reads: the samples pass
// through the run's buffer in place. Each lane takes the operations of SmoothedBiquad::process
// (without its guards) in its order, so the result is the plain sample-by-sample,
// section-by-section one. A run may span several control periods: the state guard then falls on
// each lane at the step where that lane's section has just taken a period's last sample, as it
// would between sub-blocks. Templates only, for the reason given in DetectorLaneKernel.h.

#include "Lanes.h"
#include "PackedBands.h"
#include "SectionLanes.h"

#include <cstdint>
#include <type_traits>
#include <utility>

#if defined(__GNUC__)
#define QIV_WAVEFRONT_INLINE __attribute__ ((always_inline)) inline
#define QIV_WAVEFRONT_NOINLINE __attribute__ ((noinline))
#else
#define QIV_WAVEFRONT_INLINE inline
#define QIV_WAVEFRONT_NOINLINE
#endif

namespace qiv
{
/** The state guard of SmoothedBiquad::guardStates on the given lanes only. */
template <typename V>
inline void guardStateLanesWhere (V lanes, V& s1, V& s2) noexcept
{
    const V largest = V::splat (1.7976931348623157e308);
    const V a1 = absLanes (s1), a2 = absLanes (s2);
    const V bad = andNot (lessOrEqual (a1, largest), V::allBits()) | andNot (lessOrEqual (a2, largest), V::allBits());
    const V small = V::splat (SmoothedBiquad::tinyState);
    s1 = andNot ((bad | lessThan (a1, small)) & lanes, s1);
    s2 = andNot ((bad | lessThan (a2, small)) & lanes, s2);
}

/** The wavefront of K registers of W = V::width sections over one run of channel pairs.

    Group k takes step t − k·W; its lane j works on sample (t − k·W) − j. Its lane 0 takes the
    sample that the last lane of group k − 1 gave out at the step before, so the groups run from
    the last to the first and the samples pass between them in registers; group 0 reads the run
    and the last group writes it. Outside the run (before its first sample arrives, after its last
    has gone) a lane holds its states. With phase = (t − guard.first) mod controlInterval, lane j
    of group k has just taken a guarded sample when j = (phase − k·W) mod controlInterval: at most
    one lane of a register per step, as the interval is at least K·W. */
template <typename V, int K>
struct Wavefront
{
    static constexpr int W = V::width;
    static constexpr int interval = controlInterval;
    static_assert (K * W <= interval, "one guarded lane per register and step");

    // Coefficients per group, constant over the run; states and the samples in flight per group
    // and channel.
    V b0[K], b1[K], b2[K], a1[K], a2[K];
    V s1[K][2], s2[K][2], y[K][2];
    // Lanes 0 … m − 1 and lanes m … W − 1 as masks, and lane j alone.
    V lowLanes[W + 1], highLanes[W + 1], oneLane[W];
    // In a speculative period: each lane's states as they were at its guarded step.
    V snap1[K][2], snap2[K][2];
    double (*pairs)[2];
    int length;

    enum GuardMode
    {
        unguarded,
        guarded,     // the state guard at each lane's guarded step
        speculative  // each lane's states at its guarded step kept in snap1, snap2 instead
    };

    /** One step. phaseValue is an int, or a compile-time constant in the unrolled control
        periods, where the guarded lanes are then known when the code is built. */
    template <bool partial, GuardMode mode, typename Phase>
    QIV_WAVEFRONT_INLINE void step (int t, Phase phaseValue) noexcept
    {
        constexpr bool guarding = mode != unguarded;
        const int stepPhase = phaseValue;
#pragma GCC unroll 8
        for (int k = K - 1; k >= 0; --k)
        {
            const int local = t - k * W;
            V valid = V::allBits();
            if (partial)
            {
                if (local < 0 || local >= length + W - 1)
                    continue;
                // Lane j is valid when local − length < j ≤ local.
                const int upTo = local + 1 < W ? local + 1 : W;
                const int from = local - length + 1 > 0 ? local - length + 1 : 0;
                valid = lowLanes[upTo] & highLanes[from];
            }
            const int guardLane = guarding ? (stepPhase - k * W + interval) % interval : W;
#pragma GCC unroll 2
            for (int c = 0; c < 2; ++c)
            {
                V x;
                if (k == 0)
                    x = shiftLanesIn (y[0][c], ! partial || local < length ? pairs[local][c] : 0.0);
                else
                    x = shiftLanesIn (y[k][c], y[k - 1][c]);
                V n1 = s1[k][c], n2 = s2[k][c];
                const V out = tickSectionLanes (b0[k], b1[k], b2[k], a1[k], a2[k], x, n1, n2);
                if (mode == guarded && guardLane < W)
                {
                    V lanes = oneLane[guardLane];
                    if (partial)
                        lanes = lanes & valid;
                    guardStateLanesWhere (lanes, n1, n2);
                }
                if (mode == speculative && guardLane < W)
                {
                    snap1[k][c] = selectLanes (oneLane[guardLane], n1, snap1[k][c]);
                    snap2[k][c] = selectLanes (oneLane[guardLane], n2, snap2[k][c]);
                }
                if (partial)
                {
                    s1[k][c] = selectLanes (valid, n1, s1[k][c]);
                    s2[k][c] = selectLanes (valid, n2, s2[k][c]);
                }
                else
                {
                    s1[k][c] = n1;
                    s2[k][c] = n2;
                }
                y[k][c] = out;
            }
            if (k == K - 1 && (! partial || (local >= W - 1 && local - (W - 1) < length)))
            {
                pairs[local - (W - 1)][0] = lastLane (y[k][0]);
                pairs[local - (W - 1)][1] = lastLane (y[k][1]);
            }
        }
    }

    /** A whole control period of steady steps from phase 0, in which every lane of every group
        takes its guarded step once. */
    template <GuardMode mode, int... P>
    QIV_WAVEFRONT_INLINE void period (int t, std::integer_sequence<int, P...>) noexcept
    {
        (step<false, mode> (t + P, std::integral_constant<int, P> {}), ...);
    }

    /** Sign bits of the lanes whose states the guard would change: a state below the flush
        threshold other than +0 (−0 becomes +0), or one that is not finite. */
    static int changedByGuard (V s) noexcept
    {
        const V a = absLanes (s);
        const V small = lessThan (a, V::splat (SmoothedBiquad::tinyState));
        const V notFinite = andNot (lessOrEqual (a, V::splat (1.7976931348623157e308)), V::allBits());
        return signBits ((small & notEqual (s, V::zero())) | notFinite) | (signBits (small) & signBits (s));
    }

    /** After a speculative period: whether the guard would have left every state as it was. */
    bool guardChangesNothing() const noexcept
    {
        int changed = 0;
        for (int k = 0; k < K; ++k)
            for (int c = 0; c < 2; ++c)
                changed |= changedByGuard (snap1[k][c]) | changedByGuard (snap2[k][c]);
        return changed == 0;
    }
};

/** Whole control periods of steady steps from phase 0 at step t. On a copy of the wavefront in
    this function's own frame, so that its states can stay in registers throughout (and the
    caller's copy, never shared, can stay in its registers too). The guard almost never changes
    a state (only near silence or after a fault), so each period first runs without it, keeping
    each lane's states at its guarded step; only when the guard would have changed one does the
    period run again from its start, guarded. */
template <typename V, int K>
QIV_WAVEFRONT_NOINLINE Wavefront<V, K> runWavefrontPeriods (Wavefront<V, K> w, int t, int periods) noexcept
{
    using Front = Wavefront<V, K>;
    constexpr int interval = controlInterval;
    for (int k = 0; k < K; ++k)
        for (int c = 0; c < 2; ++c)
            w.snap1[k][c] = w.snap2[k][c] = V::zero();
    for (int i = 0; i < periods; ++i, t += interval)
    {
        V s1[K][2], s2[K][2], y[K][2];
        double input[interval][2];
        for (int k = 0; k < K; ++k)
            for (int c = 0; c < 2; ++c)
            {
                s1[k][c] = w.s1[k][c];
                s2[k][c] = w.s2[k][c];
                y[k][c] = w.y[k][c];
            }
        for (int j = 0; j < interval; ++j)
        {
            input[j][0] = w.pairs[t + j][0];
            input[j][1] = w.pairs[t + j][1];
        }
        w.template period<Front::speculative> (t, std::make_integer_sequence<int, interval> {});
        if (w.guardChangesNothing())
            continue;
        for (int k = 0; k < K; ++k)
            for (int c = 0; c < 2; ++c)
            {
                w.s1[k][c] = s1[k][c];
                w.s2[k][c] = s2[k][c];
                w.y[k][c] = y[k][c];
            }
        for (int j = 0; j < interval; ++j)
        {
            w.pairs[t + j][0] = input[j][0];
            w.pairs[t + j][1] = input[j][1];
        }
        w.template period<Front::guarded> (t, std::make_integer_sequence<int, interval> {});
    }
    return w;
}

/** Steady steps t … end − 1, unguarded. */
template <typename V, int K>
QIV_WAVEFRONT_NOINLINE Wavefront<V, K> runWavefrontSteady (Wavefront<V, K> w, int t, int end) noexcept
{
    for (; t < end; ++t)
        w.template step<false, Wavefront<V, K>::unguarded> (t, 0);
    return w;
}

/** Sections first … first + K·V::width − 1 over a run of channel pairs, both channels side by
    side (one register each, sharing the coefficients), in place, with the state guard after the
    samples the grid names. */
template <typename V, int K>
void runWavefront (PackedBands::Sections& sec, int first, double (*pairs)[2], int length, GuardGrid guard) noexcept
{
    using Front = Wavefront<V, K>;
    constexpr int W = V::width;
    constexpr int interval = controlInterval;
    Front w;
    w.pairs = pairs;
    w.length = length;
    for (int k = 0; k < K; ++k)
    {
        const int at = first + k * W;
        w.b0[k] = V::load (sec.b0 + at);
        w.b1[k] = V::load (sec.b1 + at);
        w.b2[k] = V::load (sec.b2 + at);
        w.a1[k] = V::load (sec.a1 + at);
        w.a2[k] = V::load (sec.a2 + at);
        for (int c = 0; c < 2; ++c)
        {
            // The states sit with both channels of a section side by side: gathered once a run.
            alignas (32) double t1[W], t2[W];
            for (int j = 0; j < W; ++j)
            {
                t1[j] = sec.s1[at + j][c];
                t2[j] = sec.s2[at + j][c];
            }
            w.s1[k][c] = V::load (t1);
            w.s2[k][c] = V::load (t2);
            w.y[k][c] = V::zero();
        }
    }
    for (int m = 0; m <= W; ++m)
    {
        alignas (32) std::int64_t low[W], high[W];
        for (int j = 0; j < W; ++j)
        {
            low[j] = j < m ? -1 : 0;
            high[j] = j >= m ? -1 : 0;
        }
        w.lowLanes[m] = V::bitMask (low);
        w.highLanes[m] = V::bitMask (high);
    }
    for (int j = 0; j < W; ++j)
        w.oneLane[j] = w.lowLanes[j + 1] & w.highLanes[j];

    // Every group is inside the run from step K·W − 1 on, until the first group's last sample.
    const int steps = length + K * W - 1;
    const int steadyFrom = K * W - 1;
    int t = 0;
    if (guard.first < 0)
    {
        for (; t < steadyFrom && t < steps; ++t)
            w.template step<true, Front::unguarded> (t, 0);
        // A long stretch in a frame of its own, where the states can stay in registers; a short
        // one (a run of one control period) is not worth the copies.
        if (length - t >= 2 * interval)
        {
            w = runWavefrontSteady (w, t, length);
            t = length;
        }
        for (; t < length; ++t)
            w.template step<false, Front::unguarded> (t, 0);
        for (; t < steps; ++t)
            w.template step<true, Front::unguarded> (t, 0);
    }
    else
    {
        int phase = (interval - guard.first % interval) % interval;
        auto advance = [&phase] {
            if (++phase == interval)
                phase = 0;
        };
        for (; t < steadyFrom && t < steps; ++t, advance())
            w.template step<true, Front::guarded> (t, phase);
        for (; t < length && phase != 0; ++t, advance())
            w.template step<false, Front::guarded> (t, phase);
        if (const int periods = (length - t) / interval; t < length && periods > 0)
        {
            w = runWavefrontPeriods (w, t, periods);
            t += periods * interval;
        }
        for (; t < length; ++t, advance())
            w.template step<false, Front::guarded> (t, phase);
        for (; t < steps; ++t, advance())
            w.template step<true, Front::guarded> (t, phase);
    }

    for (int k = 0; k < K; ++k)
        for (int c = 0; c < 2; ++c)
        {
            alignas (32) double t1[W], t2[W];
            w.s1[k][c].store (t1);
            w.s2[k][c].store (t2);
            for (int j = 0; j < W; ++j)
            {
                sec.s1[first + k * W + j][c] = t1[j];
                sec.s2[first + k * W + j][c] = t2[j];
            }
        }
}
} // namespace qiv
