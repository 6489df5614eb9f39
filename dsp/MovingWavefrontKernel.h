#pragma once

// The moving bands' main stages as a wavefront over a run of whole control periods, written once
// for any lane type V (Lanes.h; Lanes4 in LanesAvx2.cpp): V::width consecutive bands share one
// register per channel, band j working on sample n − j, so that each step moves every sample one
// band on; K registers of consecutive bands run side by side, each its width of bands behind the
// one before, and take the samples over in registers. The registers fill and drain within the
// run. Every band takes its period's ramp steps at each period's first sample, ramps its
// coefficients sample by sample and lands on its target at the period's last, where its states
// are guarded: the operations of RegisterStagePair::tick and of the fade step at full fade (a
// sample the band leaves equal passes as it came), so the result is the band-by-band,
// sample-by-sample one. Templates only, for the reason given in DetectorLaneKernel.h.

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
    static constexpr int interval = controlInterval;
    static_assert (K * W <= interval, "at most one band of a register at a period's edge per step");

    V c[K][5], s1[K][2], s2[K][2], y[K][2];
    // The ramp steps of each band's period, in memory: an addition takes them from there.
    V d[K][5];
    ItemMasks<V, W> bands;
    MovingSections* sec;
    double (*pairs)[2];
    int length;
    int first;

    /** Step t of the wavefront; phase is t mod interval, an int or a compile-time constant. */
    template <bool partial, typename Phase>
    QIV_WAVEFRONT_INLINE void step (int t, Phase phaseValue) noexcept
    {
        const int stepPhase = phaseValue;
#pragma GCC unroll 4
        for (int k = K - 1; k >= 0; --k)
        {
            const int local = t - k * W;  // band j of group k works on sample local − j
            V valid = V::allBits();
            if (partial)
            {
                if (local < 0 || local >= length + W - 1)
                    continue;
                valid = bands.inRun (local, length);
            }
            const int at = first + k * W;
            const int phase = (stepPhase - k * W + interval) % interval;

            // Band `phase` takes its period's first sample: that period's ramp steps.
            if (phase < W && (! partial || (local - phase >= 0 && local - phase < length)))
            {
                const auto& rec = sec->period[(local - phase) / interval];
                for (int f = 0; f < 5; ++f)
                    d[k][f] = selectLanes (bands.only[phase], V::load (rec.step[f] + at), d[k][f]);
            }
            for (int f = 0; f < 5; ++f)
                c[k][f] = c[k][f] + d[k][f];
            // Band `ending` takes its period's last sample: it lands on its target, and its
            // states are guarded afterwards.
            const int ending = phase + 1 == interval ? 0 : phase + 1;
            const bool ends = ending < W && (! partial || (local - ending >= 0 && local - ending < length));
            if (ends)
            {
                const auto& rec = sec->period[(local - ending) / interval];
                for (int f = 0; f < 5; ++f)
                    c[k][f] = selectLanes (bands.only[ending], V::load (rec.target[f] + at), c[k][f]);
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                const V x = k == 0 ? shiftLaneIn (y[0][ch], ! partial || local < length ? pairs[local][ch] : 0.0)
                                   : shiftLaneIn (y[k][ch], y[k - 1][ch]);
                V n1 = s1[k][ch], n2 = s2[k][ch];
                const V out = tickSectionLanes (c[k][0], c[k][1], c[k][2], c[k][3], c[k][4], x, n1, n2);
                if (ends)
                    guardStateLanesWhere (bands.only[ending], n1, n2);
                if (partial)
                {
                    s1[k][ch] = selectLanes (valid, n1, s1[k][ch]);
                    s2[k][ch] = selectLanes (valid, n2, s2[k][ch]);
                }
                else
                {
                    s1[k][ch] = n1;
                    s2[k][ch] = n2;
                }
                y[k][ch] = selectLanes (notEqual (out, x), out, x);
                if (k == K - 1 && (! partial || (local >= W - 1 && local - (W - 1) < length)))
                    pairs[local - (W - 1)][ch] = lastLane (y[k][ch]);
            }
        }
    }

    template <int... Q>
    QIV_WAVEFRONT_INLINE void period (int t, std::integer_sequence<int, Q...>) noexcept
    {
        (step<false> (t + Q, std::integral_constant<int, Q> {}), ...);
    }

    /** The run's first period, while the registers fill: step t is partial before K·W − 1. */
    template <int... Q>
    QIV_WAVEFRONT_INLINE void firstPeriod (std::integer_sequence<int, Q...>) noexcept
    {
        (step<(Q < K * W - 1)> (Q, std::integral_constant<int, Q> {}), ...);
    }
};

/** The run's first period, in a frame of its own so that the states stay in registers. */
template <typename V, int K>
QIV_WAVEFRONT_NOINLINE MovingWavefront<V, K> runFirstMovingPeriod (MovingWavefront<V, K> w) noexcept
{
    w.firstPeriod (std::make_integer_sequence<int, controlInterval> {});
    return w;
}

/** Whole periods of steady steps from phase 0 at step t, likewise. */
template <typename V, int K>
QIV_WAVEFRONT_NOINLINE MovingWavefront<V, K> runMovingPeriods (MovingWavefront<V, K> w, int t, int periods) noexcept
{
    for (int i = 0; i < periods; ++i, t += controlInterval)
        w.period (t, std::make_integer_sequence<int, controlInterval> {});
    return w;
}

/** Slots first … first + K·V::width − 1 over a run of channel pairs (one or more whole control
    periods from a period's start), in place; their states from and back to sec.s1, sec.s2. */
template <typename V, int K>
void runMovingWavefront (MovingSections& sec, int first, double (*pairs)[2], int length) noexcept
{
    using Front = MovingWavefront<V, K>;
    constexpr int W = V::width;
    constexpr int interval = controlInterval;
    Front w;
    w.sec = &sec;
    w.pairs = pairs;
    w.length = length;
    w.first = first;
    w.bands.build();
    for (int k = 0; k < K; ++k)
    {
        const int at = first + k * W;
        // Until a band's first sample its steps of −0.0 leave its coefficients as they are.
        for (int f = 0; f < 5; ++f)
        {
            w.c[k][f] = V::load (sec.start[f] + at);
            w.d[k][f] = V::splat (-0.0);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            w.s1[k][ch] = V::load (sec.s1[ch] + at);
            w.s2[k][ch] = V::load (sec.s2[ch] + at);
            w.y[k][ch] = V::zero();
        }
    }

    // Every register is inside the run from step K·W − 1 on, until the first one's last sample.
    const int steps = length + K * W - 1;
    w = runFirstMovingPeriod (w);
    int t = interval;
    if (length > t)
    {
        w = runMovingPeriods (w, t, (length - t) / interval);
        t = length;
    }
    for (; t < steps; ++t)
        w.template step<true> (t, t % interval);

    for (int k = 0; k < K; ++k)
    {
        const int at = first + k * W;
        for (int ch = 0; ch < 2; ++ch)
        {
            w.s1[k][ch].store (sec.s1[ch] + at);
            w.s2[k][ch].store (sec.s2[ch] + at);
        }
    }
}
} // namespace qiv
