#pragma once

// The moving bands' main stages as a wavefront over a run of whole control periods, written once
// for any lane type V of two or more lanes (Lanes.h; Lanes4 in LanesAvx2.cpp). As in the static
// wavefront (WavefrontKernel.h) V::width / 2 consecutive bands share one register, both channels
// of a band side by side, band j working on sample n − j, and K registers run side by side, each
// a register's bands behind the one before. Unlike it, every band takes its period's ramp steps at
// each period's first sample, ramps its coefficients sample by sample and lands on its target at the period's
// last, where its states are guarded: the operations of RegisterStagePair::tick and of the fade
// step at full fade (a sample the band leaves equal passes as it came), so the result is the
// band-by-band, sample-by-sample one. Templates only, for the reason given in DetectorLaneKernel.h.

#include "Lanes.h"
#include "MovingSections.h"
#include "SectionLanes.h"
#include "WavefrontKernel.h"

#include <cstdint>
#include <type_traits>
#include <utility>

namespace qiv
{
template <typename V, int K>
struct MovingWavefront
{
    static constexpr int W = V::width;
    static constexpr int P = W / 2;
    static constexpr int interval = controlInterval;
    static_assert (W % 2 == 0 && K * P <= interval, "channel pairs, one band of a register at a period's edge per step");

    V c[K][5], s1[K], s2[K], y[K];
    // The ramp steps of each band's period, in memory: an addition takes them from there.
    V d[K][5];
    V lowSections[P + 1], highSections[P + 1], oneSection[P];
    MovingSections* sec;
    double (*pairs)[2];
    int length;
    int first;

    /** Step t of the wavefront; phase is t mod interval, an int or a compile-time constant. */
    template <bool partial, typename Phase>
    QIV_WAVEFRONT_INLINE void step (int t, Phase phaseValue) noexcept
    {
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
                // Band j is inside the run when local − length < j ≤ local.
                const int upTo = local + 1 < P ? local + 1 : P;
                const int from = local - length + 1 > 0 ? local - length + 1 : 0;
                valid = lowSections[upTo] & highSections[from];
            }
            const int at = first + k * P;
            const int phase = (stepPhase - k * P + interval) % interval;

            // Band `phase` takes its period's first sample: that period's ramp steps.
            if (phase < P && (! partial || (local - phase >= 0 && local - phase < length)))
            {
                const auto& rec = sec->period[(local - phase) / interval];
                const V lanes = oneSection[phase];
                for (int f = 0; f < 5; ++f)
                    d[k][f] = selectLanes (lanes, V::loadEachTwice (rec.step[f] + at), d[k][f]);
            }
            for (int f = 0; f < 5; ++f)
                c[k][f] = c[k][f] + d[k][f];
            // Band `ending` takes its period's last sample: it lands on its target, and its
            // states are guarded afterwards.
            const int ending = phase + 1 == interval ? 0 : phase + 1;
            const bool ends = ending < P && (! partial || (local - ending >= 0 && local - ending < length));
            if (ends)
            {
                const auto& rec = sec->period[(local - ending) / interval];
                for (int f = 0; f < 5; ++f)
                    c[k][f] = selectLanes (oneSection[ending], V::loadEachTwice (rec.target[f] + at), c[k][f]);
            }

            const V x = k == 0 ? shiftPairsIn (y[0], ! partial || local < length ? pairs[local] : silence)
                               : shiftPairsIn (y[k], y[k - 1]);
            V n1 = s1[k], n2 = s2[k];
            const V out = tickSectionLanes (c[k][0], c[k][1], c[k][2], c[k][3], c[k][4], x, n1, n2);
            if (ends)
                guardStateLanesWhere (oneSection[ending], n1, n2);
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
            y[k] = selectLanes (notEqual (out, x), out, x);
            if (k == K - 1 && (! partial || (local >= P - 1 && local - (P - 1) < length)))
                storeLastPair (y[k], pairs[local - (P - 1)]);
        }
    }

    template <int... Q>
    QIV_WAVEFRONT_INLINE void period (int t, std::integer_sequence<int, Q...>) noexcept
    {
        (step<false> (t + Q, std::integral_constant<int, Q> {}), ...);
    }
};

/** Whole periods of steady steps from phase 0 at step t, in a frame of its own so that the
    states stay in registers. */
template <typename V, int K>
QIV_WAVEFRONT_NOINLINE MovingWavefront<V, K> runMovingPeriods (MovingWavefront<V, K> w, int t, int periods) noexcept
{
    for (int i = 0; i < periods; ++i, t += controlInterval)
        w.period (t, std::make_integer_sequence<int, controlInterval> {});
    return w;
}

/** Slots first … first + K·V::width / 2 − 1 over a run of channel pairs (whole control periods
    from a period's start), in place; their states from and back to sec.s1, sec.s2. */
template <typename V, int K>
void runMovingWavefront (MovingSections& sec, int first, double (*pairs)[2], int length) noexcept
{
    using Front = MovingWavefront<V, K>;
    constexpr int W = V::width;
    constexpr int P = Front::P;
    constexpr int interval = controlInterval;
    Front w;
    w.sec = &sec;
    w.pairs = pairs;
    w.length = length;
    w.first = first;
    for (int m = 0; m <= P; ++m)
    {
        alignas (32) std::int64_t low[W], high[W];
        for (int j = 0; j < W; ++j)
        {
            low[j] = j / 2 < m ? -1 : 0;
            high[j] = j / 2 >= m ? -1 : 0;
        }
        w.lowSections[m] = V::bitMask (low);
        w.highSections[m] = V::bitMask (high);
    }
    for (int j = 0; j < P; ++j)
        w.oneSection[j] = w.lowSections[j + 1] & w.highSections[j];
    for (int k = 0; k < K; ++k)
    {
        const int at = first + k * P;
        // Until a band's first sample its steps of −0.0 leave its coefficients as they are.
        for (int f = 0; f < 5; ++f)
        {
            w.c[k][f] = V::loadEachTwice (sec.start[f] + at);
            w.d[k][f] = V::splat (-0.0);
        }
        w.s1[k] = V::load (sec.s1 + 2 * at);
        w.s2[k] = V::load (sec.s2 + 2 * at);
        w.y[k] = V::zero();
    }

    // Every group is inside the run from step K·P − 1 on, until the first group's last sample.
    const int steps = length + K * P - 1;
    const int steadyFrom = K * P - 1;
    int t = 0;
    for (; t < steadyFrom && t < steps; ++t)
        w.template step<true> (t, t % interval);
    for (; t < length && t % interval != 0; ++t)
        w.template step<false> (t, t % interval);
    if (const int periods = (length - t) / interval; t < length && periods > 0)
    {
        w = runMovingPeriods (w, t, periods);
        t += periods * interval;
    }
    for (; t < length; ++t)
        w.template step<false> (t, t % interval);
    for (; t < steps; ++t)
        w.template step<true> (t, t % interval);

    for (int k = 0; k < K; ++k)
    {
        const int at = first + k * P;
        w.s1[k].store (sec.s1 + 2 * at);
        w.s2[k].store (sec.s2 + 2 * at);
    }
}
} // namespace qiv
