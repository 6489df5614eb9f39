#pragma once

// The lane detector, written once for any lane type V (Lanes2: SSE2, two bands to a register;
// Lanes4: AVX2, four). Templates only: the AVX2 unit includes this header after switching its
// code generation to AVX2, and non-template code here would then exist in two builds under one
// name. Everything else this header needs is included before that switch.

#include "DetectorLanes.h"
#include "GainComputerLanes.h"
#include "SectionLanes.h"

#include <cstdint>

namespace qiv
{
/** The detectors of every grouped band over one sub-block, V::width bands to a register, each
    lane computing exactly what the one-band detector computes: the band filters and power
    envelopes sample by sample, then every knee, then the gain followers; last the states,
    gains and per-sample gains are written back. */
template <typename V>
void runDetectorKernel (const DetectorRoutes& routes, int length, double powerCoeff) noexcept
{
    constexpr int W = V::width;
    constexpr int maxGroups = numBands / W + 3;

    // Bands of one route side by side: both channels of a band's detector carry the same
    // coefficients; the states are per channel. Spare lanes compute silence that goes nowhere.
    struct Group
    {
        V b0, b1, b2, a1, a2;
        V s1[2], s2[2];
        V envelope, gain;
        V range, thresholdInKnee, thresholdPower, kneeTop, attack, release, dynamic;
        const double (*source)[2];
        BandState* band[W];
        double* gainAfter[W];
        int used;
    };
    Group groups[maxGroups];
    int groupCount = 0;
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < routes.count[r]; j += W)
        {
            auto& g = groups[groupCount++];
            g.used = routes.count[r] - j < W ? routes.count[r] - j : W;
            g.source = routes.source[r];
            for (int l = 0; l < W; ++l)
            {
                g.band[l] = l < g.used ? routes.jobs[r][j + l]->band : nullptr;
                g.gainAfter[l] = l < g.used ? routes.jobs[r][j + l]->gainAfter : nullptr;
            }
            // Every field of every lane written first, then loaded: each load then finds its
            // stores long done instead of waiting on the ones just before it.
            enum { b0, b1, b2, a1, a2, s1Left, s1Right, s2Left, s2Right, envelope, gain, range, thresholdInKnee,
                   thresholdPower, kneeTop, attack, release, numFields };
            alignas (32) double field[numFields][W];
            for (int l = 0; l < W; ++l)
            {
                if (l >= g.used)  // a spare lane: a pass-through filter and a threshold of 1
                {
                    for (int f = 0; f < numFields; ++f)
                        field[f][l] = 0.0;
                    field[b0][l] = field[thresholdPower][l] = field[kneeTop][l] = 1.0;
                    continue;
                }
                const BandState& b = *g.band[l];
                const auto& c = b.detector[0].current;
                field[b0][l] = c.b0;
                field[b1][l] = c.b1;
                field[b2][l] = c.b2;
                field[a1][l] = c.a1;
                field[a2][l] = c.a2;
                field[s1Left][l] = b.detector[0].s1;
                field[s1Right][l] = b.detector[1].s1;
                field[s2Left][l] = b.detector[0].s2;
                field[s2Right][l] = b.detector[1].s2;
                field[envelope][l] = b.envelope;
                field[gain][l] = b.dynamicGainDb;
                field[range][l] = b.rangeDb;
                field[thresholdInKnee][l] = b.thresholdDb / kneeWidthDb;
                field[thresholdPower][l] = b.thresholdPower;
                field[kneeTop][l] = b.thresholdPower * kneeTopRatio;
                field[attack][l] = b.attackCoeff;
                field[release][l] = b.releaseCoeff;
            }
            g.b0 = V::load (field[b0]);
            g.b1 = V::load (field[b1]);
            g.b2 = V::load (field[b2]);
            g.a1 = V::load (field[a1]);
            g.a2 = V::load (field[a2]);
            g.s1[0] = V::load (field[s1Left]);
            g.s1[1] = V::load (field[s1Right]);
            g.s2[0] = V::load (field[s2Left]);
            g.s2[1] = V::load (field[s2Right]);
            g.envelope = V::load (field[envelope]);
            g.gain = V::load (field[gain]);
            g.range = V::load (field[range]);
            g.thresholdInKnee = V::load (field[thresholdInKnee]);
            g.thresholdPower = V::load (field[thresholdPower]);
            g.kneeTop = V::load (field[kneeTop]);
            g.attack = V::load (field[attack]);
            g.release = V::load (field[release]);
            alignas (32) std::int64_t dynamicBits[W];
            for (int l = 0; l < W; ++l)
                dynamicBits[l] = l < g.used && routes.jobs[r][j + l]->step->dynamicActive ? -1 : 0;
            g.dynamic = V::bitMask (dynamicBits);
        }

    // The band filters and the power envelopes. The filters of all bands overlap when each
    // takes one sample in turn. Each group's row of values then becomes its row of knee
    // targets and finally its row of gains.
    alignas (32) V values[maxGroups][SubBlock::capacity];
    {
        const PowerAverageLanes<V> average (powerCoeff);
        for (int k = 0; k < length; ++k)
            for (int p = 0; p < groupCount; ++p)
            {
                auto& g = groups[p];
                V u[2];
                for (int c = 0; c < 2; ++c)
                {
                    const V x = V::splat (g.source[k][c]);
                    u[c] = tickSectionLanes (g.b0, g.b1, g.b2, g.a1, g.a2, x, g.s1[c], g.s2[c]);
                }
                g.envelope = average.next (g.envelope, u[0], u[1]);
                values[p][k] = g.envelope;
            }
    }

    // The knee of every band and sample: independent of one another, so the logarithms of the
    // samples inside a knee pipeline.
    {
        for (int p = 0; p < groupCount; ++p)
        {
            const auto& g = groups[p];
            for (int k = 0; k < length; ++k)
            {
                values[p][k] = g.range * kneeAmountLanes (values[p][k], g.thresholdPower, g.kneeTop, g.thresholdInKnee);
            }
        }
    }

    // The gain followers: attack while the target lies further from 0 dB than the gain.
    {
        for (int k = 0; k < length; ++k)
            for (int p = 0; p < groupCount; ++p)
            {
                auto& g = groups[p];
                const V target = values[p][k];
                const V next = snapLanes (followGainLanes (g.gain, target, g.attack, g.release), target);
                g.gain = g.dynamic & next;  // 0 when the band is not dynamic
                values[p][k] = g.gain;
            }
    }

    for (int p = 0; p < groupCount; ++p)
    {
        const auto& g = groups[p];
        alignas (32) double row[SubBlock::capacity][W];
        for (int k = 0; k < length; ++k)
            values[p][k].store (row[k]);
        alignas (32) double s1[2][W], s2[2][W], envelope[W], gain[W];
        for (int c = 0; c < 2; ++c)
        {
            g.s1[c].store (s1[c]);
            g.s2[c].store (s2[c]);
        }
        g.envelope.store (envelope);
        g.gain.store (gain);
        for (int l = 0; l < g.used; ++l)
        {
            BandState& b = *g.band[l];
            for (int k = 0; k < length; ++k)
                g.gainAfter[l][k] = row[k][l];
            for (int c = 0; c < 2; ++c)
            {
                b.detector[c].s1 = s1[c][l];
                b.detector[c].s2 = s2[c][l];
            }
            b.envelope = envelope[l];
            b.dynamicGainDb = gain[l];
        }
    }
}
} // namespace qiv
