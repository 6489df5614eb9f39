#pragma once

// The static sections' wavefront, written once for any lane type V of two or more lanes
// (Lanes.h; Lanes4 in Lanes4.h): V::width / 2 consecutive sections share one register, both
// channels of a section side by side, section j working on sample n − j, so that each step moves
// every sample of the register one section on. The register is filled and drained within the
// run. K registers of consecutive sections run side by side, each a register's sections behind
// the one before, whose output it takes over in registers. Each lane takes the operations of
// SmoothedBiquad::process (without its guards) in its order, so the result is the plain
// sample-by-sample, section-by-section one. A run may span several control periods: the state
// guard then falls on each section at the step where it has just taken a period's last sample,
// as it would between sub-blocks. Templates only, for the reason given in DetectorLaneKernel.h.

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

/** Lane masks of a register of P items (sections or bands), V::width / P lanes each: items
    0 … m − 1 (below[m]), items m … P − 1 (from[m]), and item j alone (only[j]). */
template <typename V, int P>
struct ItemMasks
{
    V below[P + 1], from[P + 1], only[P];

    void build() noexcept
    {
        constexpr int W = V::width;
        constexpr int lanesPerItem = W / P;
        for (int m = 0; m <= P; ++m)
        {
            alignas (32) std::int64_t low[W], high[W];
            for (int j = 0; j < W; ++j)
            {
                low[j] = j / lanesPerItem < m ? -1 : 0;
                high[j] = j / lanesPerItem >= m ? -1 : 0;
            }
            below[m] = V::bitMask (low);
            from[m] = V::bitMask (high);
        }
        for (int j = 0; j < P; ++j)
            only[j] = below[j + 1] & from[j];
    }

    /** The items inside a run of length samples at step local, where item j works on sample
        local − j: those with local − length < j ≤ local. */
    QIV_WAVEFRONT_INLINE V inRun (int local, int length) const noexcept
    {
        const int upTo = local + 1 < P ? local + 1 : P;
        const int first = local - length + 1 > 0 ? local - length + 1 : 0;
        return below[upTo] & from[first];
    }
};

/** The wavefront of K registers of P = V::width / 2 sections each, both channels of a section
    side by side (lanes 2j and 2j + 1 are section j's left and right), over one run of channel
    pairs.

    Group k takes step t − k·P; its section j works on sample (t − k·P) − j. Its section 0 takes
    the pair that the last section of group k − 1 gave out at the step before, so the groups run
    from the last to the first and the samples pass between them in registers; group 0 reads the
    run and the last group writes it. Outside the run (before its first sample arrives, after its
    last has gone) a section holds its states. With phase = (t − guard.first) mod controlInterval,
    section j of group k has just taken a guarded sample when j = (phase − k·P) mod
    controlInterval: at most one section of a register per step, as the interval is at least K·P. */
template <typename V, int K>
struct Wavefront
{
    static constexpr int W = V::width;
    static constexpr int P = W / 2;
    static constexpr int interval = controlInterval;
    static_assert (W % 2 == 0 && K * P <= interval, "channel pairs, one guarded section per register and step");

    // Coefficients per group (each section's on both of its lanes), constant over the run;
    // states and the samples in flight per group.
    V b0[K], b1[K], b2[K], a1[K], a2[K];
    V s1[K], s2[K], y[K];
    ItemMasks<V, P> sections;
    // In a speculative period: each section's states as they were at its guarded step.
    V snap1[K], snap2[K];
    double (*pairs)[2];
    int length;

    enum GuardMode
    {
        unguarded,
        guarded,     // the state guard at each section's guarded step
        speculative  // each section's states at its guarded step kept in snap1, snap2 instead
    };

    /** One step. phaseValue is an int, or a compile-time constant in the unrolled control
        periods, where the guarded sections are then known when the code is built. */
    template <bool partial, GuardMode mode, typename Phase>
    QIV_WAVEFRONT_INLINE void step (int t, Phase phaseValue) noexcept
    {
        constexpr bool guarding = mode != unguarded;
        static constexpr double silence[2] = { 0.0, 0.0 };
        const int stepPhase = phaseValue;
#pragma GCC unroll 8
        for (int k = K - 1; k >= 0; --k)
        {
            const int local = t - k * P;
            V valid = V::allBits();
            if (partial)
            {
                if (local < 0 || local >= length + P - 1)
                    continue;
                valid = sections.inRun (local, length);
            }
            const int guardSection = guarding ? (stepPhase - k * P + interval) % interval : P;
            const V x = k == 0 ? shiftPairsIn (y[0], ! partial || local < length ? pairs[local] : silence)
                               : shiftPairsIn (y[k], y[k - 1]);
            V n1 = s1[k], n2 = s2[k];
            const V out = tickSectionLanes (b0[k], b1[k], b2[k], a1[k], a2[k], x, n1, n2);
            if (mode == guarded && guardSection < P)
            {
                V lanes = sections.only[guardSection];
                if (partial)
                    lanes = lanes & valid;
                guardStateLanesWhere (lanes, n1, n2);
            }
            if (mode == speculative && guardSection < P)
            {
                snap1[k] = selectLanes (sections.only[guardSection], n1, snap1[k]);
                snap2[k] = selectLanes (sections.only[guardSection], n2, snap2[k]);
            }
            if (partial)
            {
                s1[k] = selectLanes (valid, n1, s1[k]);
                s2[k] = selectLanes (valid, n2, s2[k]);
            }
            else
            {
                s1[k] = n1;
                s2[k] = n2;
            }
            y[k] = out;
            if (k == K - 1 && (! partial || (local >= P - 1 && local - (P - 1) < length)))
                storeLastPair (out, pairs[local - (P - 1)]);
        }
    }

    /** A whole control period of steady steps from phase 0, in which every section of every
        group takes its guarded step once. */
    template <GuardMode mode, int... Q>
    QIV_WAVEFRONT_INLINE void period (int t, std::integer_sequence<int, Q...>) noexcept
    {
        (step<false, mode> (t + Q, std::integral_constant<int, Q> {}), ...);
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
            changed |= changedByGuard (snap1[k]) | changedByGuard (snap2[k]);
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
        w.snap1[k] = w.snap2[k] = V::zero();
    for (int i = 0; i < periods; ++i, t += interval)
    {
        V s1[K], s2[K], y[K];
        double input[interval][2];
        for (int k = 0; k < K; ++k)
        {
            s1[k] = w.s1[k];
            s2[k] = w.s2[k];
            y[k] = w.y[k];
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
        {
            w.s1[k] = s1[k];
            w.s2[k] = s2[k];
            w.y[k] = y[k];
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

/** Sections first … first + K·V::width / 2 − 1 over a run of channel pairs, in place, with the
    state guard after the samples the grid names. */
template <typename V, int K>
void runWavefront (PackedBands::Sections& sec, int first, double (*pairs)[2], int length, GuardGrid guard) noexcept
{
    using Front = Wavefront<V, K>;
    constexpr int W = V::width;
    constexpr int P = Front::P;
    constexpr int interval = controlInterval;
    Front w;
    w.pairs = pairs;
    w.length = length;
    for (int k = 0; k < K; ++k)
    {
        const int at = first + k * P;
        alignas (32) double c[5][W];
        for (int j = 0; j < W; ++j)
        {
            c[0][j] = sec.b0[at + j / 2];
            c[1][j] = sec.b1[at + j / 2];
            c[2][j] = sec.b2[at + j / 2];
            c[3][j] = sec.a1[at + j / 2];
            c[4][j] = sec.a2[at + j / 2];
        }
        w.b0[k] = V::load (c[0]);
        w.b1[k] = V::load (c[1]);
        w.b2[k] = V::load (c[2]);
        w.a1[k] = V::load (c[3]);
        w.a2[k] = V::load (c[4]);
        // Both channels of a section side by side, as the sections keep them.
        w.s1[k] = V::load (sec.s1[at]);
        w.s2[k] = V::load (sec.s2[at]);
        w.y[k] = V::zero();
    }
    w.sections.build();

    // Every group is inside the run from step K·P − 1 on, until the first group's last sample.
    const int steps = length + K * P - 1;
    const int steadyFrom = K * P - 1;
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
    {
        w.s1[k].store (sec.s1[first + k * P]);
        w.s2[k].store (sec.s2[first + k * P]);
    }
}
} // namespace qiv
