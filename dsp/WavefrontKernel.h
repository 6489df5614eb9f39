#pragma once

// The static sections' wavefront, written once for any lane type V (Lanes.h; Lanes4 in
// LanesAvx2.cpp): V::width consecutive sections share one register, lane j working on sample
// n − j, so that each step moves every sample of the register one section on. The register is
// filled and drained within the run. K registers of consecutive sections run side by side, each
// W steps behind the one before, which has just written the sample it reads: the samples pass
// through the run's buffer in place. Each lane takes the operations of SmoothedBiquad::process
// (without its guards) in its order, so the result is the plain sample-by-sample,
// section-by-section one. Templates only, for the reason given in DetectorLaneKernel.h.

#include "Lanes.h"
#include "PackedBands.h"
#include "SectionLanes.h"

#include <cstdint>
#include <type_traits>

namespace qiv
{
/** Sections first … first + K·V::width − 1 over a run of channel pairs, both channels side by
    side (one register each, sharing the coefficients), in place. */
template <typename V, int K>
void runWavefront (PackedBands::Sections& sec, int first, double (*pairs)[2], int length) noexcept
{
    constexpr int W = V::width;
    struct Group
    {
        const double *b0, *b1, *b2, *a1, *a2;
        V s1[2], s2[2], y[2];
    };
    Group g[K];
    for (int k = 0; k < K; ++k)
    {
        const int at = first + k * W;
        g[k].b0 = sec.b0 + at;
        g[k].b1 = sec.b1 + at;
        g[k].b2 = sec.b2 + at;
        g[k].a1 = sec.a1 + at;
        g[k].a2 = sec.a2 + at;
        for (int c = 0; c < 2; ++c)
        {
            // The states sit with both channels of a section side by side: gathered once a run.
            alignas (32) double s1[W], s2[W];
            for (int j = 0; j < W; ++j)
            {
                s1[j] = sec.s1[at + j][c];
                s2[j] = sec.s2[at + j][c];
            }
            g[k].s1[c] = V::load (s1);
            g[k].s2[c] = V::load (s2);
            g[k].y[c] = V::zero();
        }
    }

    // Lanes 0 … m − 1 and lanes m … W − 1 as masks, made once for the run.
    V lowLanes[W + 1], highLanes[W + 1];
    for (int m = 0; m <= W; ++m)
    {
        alignas (32) std::int64_t low[W], high[W];
        for (int j = 0; j < W; ++j)
        {
            low[j] = j < m ? -1 : 0;
            high[j] = j >= m ? -1 : 0;
        }
        lowLanes[m] = V::bitMask (low);
        highLanes[m] = V::bitMask (high);
    }

    // Group k takes step t − k·W; its lane j works on sample (t − k·W) − j. Outside the run
    // (before its first sample arrives, after its last has gone) a lane holds its states.
    auto step = [&] (int t, auto partialTag) {
        constexpr bool partial = decltype (partialTag)::value;
        for (int k = 0; k < K; ++k)
        {
            auto& r = g[k];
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
            const V b0 = V::load (r.b0), b1 = V::load (r.b1), b2 = V::load (r.b2);
            const V a1 = V::load (r.a1), a2 = V::load (r.a2);
            for (int c = 0; c < 2; ++c)
            {
                const V x = shiftLanesIn (r.y[c], ! partial || local < length ? pairs[local][c] : 0.0);
                V n1 = r.s1[c], n2 = r.s2[c];
                const V out = tickSectionLanes (b0, b1, b2, a1, a2, x, n1, n2);
                if (partial)
                {
                    r.s1[c] = selectLanes (valid, n1, r.s1[c]);
                    r.s2[c] = selectLanes (valid, n2, r.s2[c]);
                }
                else
                {
                    r.s1[c] = n1;
                    r.s2[c] = n2;
                }
                r.y[c] = out;
            }
            if (! partial || local >= W - 1)
            {
                pairs[local - (W - 1)][0] = lastLane (r.y[0]);
                pairs[local - (W - 1)][1] = lastLane (r.y[1]);
            }
        }
    };

    // Every group is inside the run from step K·W − 1 on, until the first group's last sample.
    const int steps = length + K * W - 1;
    const int steadyFrom = K * W - 1;
    int t = 0;
    for (; t < steadyFrom && t < steps; ++t)
        step (t, std::true_type {});
    for (; t < length; ++t)
        step (t, std::false_type {});
    for (; t < steps; ++t)
        step (t, std::true_type {});

    for (int k = 0; k < K; ++k)
        for (int c = 0; c < 2; ++c)
        {
            alignas (32) double s1[W], s2[W];
            g[k].s1[c].store (s1);
            g[k].s2[c].store (s2);
            for (int j = 0; j < W; ++j)
            {
                sec.s1[first + k * W + j][c] = s1[j];
                sec.s2[first + k * W + j][c] = s2[j];
            }
        }
}
} // namespace qiv
