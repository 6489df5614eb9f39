#pragma once

// The lane detector, written once for any lane type V (Lanes2: SSE2, two bands to a register;
// Lanes4: AVX2, four; Lanes8: AVX-512, eight). Templates only: the AVX2 and AVX-512 units
// include this header after switching their code generation, and non-template code here would
// then exist in two builds under one name. Everything else this header needs is included
// before that switch.

#include "DetectorLanes.h"
#include "GainComputerLanes.h"
#include "SectionLanes.h"

namespace qiv
{
/** The largest target in dB (in size) that a gain equal to it keeps through the follower's
    step: its roundings stay far below the 1e-12 dB snap. Ranges reach 24 dB. */
constexpr double maxSettledDb = 1000.0;

/** snapLanes (followGainLanes (gain, target, attack, release), target), the same operations
    on the same values, with the work that does not wait for the gain (the target's shares and
    magnitude) apart from the chain that does: the products and sums of both coefficients are
    formed and one is chosen after them, instead of the coefficient before them. */
template <typename V>
[[gnu::always_inline]] inline V nextGainLanes (V gain, V target, V attack, V release) noexcept
{
    const V one = V::splat (1.0);
    const V attackShare = (one - attack) * target, releaseShare = (one - release) * target;
    const V byAttack = attackShare + attack * gain, byRelease = releaseShare + release * gain;
    const V next = selectLanes (greaterThan (absLanes (target), absLanes (gain)), byAttack, byRelease);
    return selectLanes (lessThan (absLanes (next - target), V::splat (1e-12)), target, next);
}

/** One register of detectors: V::width bands of one route side by side. Both channels of a
    band's detector carry the same coefficients; the states are per channel. */
template <typename V>
struct DetectorGroup
{
    V b0, b1, b2, a1, a2;
    V s1[2], s2[2];
    V envelope, gain;
    V range, thresholdInKnee, thresholdPower, kneeTop, attack, release, dynamic;
    const double (*source)[2];  // the pair its bands hear, per sample
};

/** The groups' detectors over runLength samples (fixedLength when that is above 0), each lane
    computing exactly what the one-band detector computes: the band filters and power envelopes
    sample by sample, then every knee, then the gain followers. The states, envelopes and gains
    are left in the groups; gains[p][k] is group p's gain after sample k, and gains[groupCount]
    is a row that goes nowhere. */
template <typename V, int fixedLength>
[[gnu::always_inline]] inline void detectGroups (DetectorGroup<V>* groups, int groupCount, int runLength,
                                                 double powerCoeff,
                                                 double (*gains)[SubBlock::capacity][V::width]) noexcept
{
    const int length = fixedLength > 0 ? fixedLength : runLength;
    constexpr int maxGroups = numBands / V::width + 3;

    // The band filters and the power envelopes. The filters of all bands overlap when each
    // takes one sample in turn. Each group's row of values then becomes its row of knee
    // targets and finally its row of gains.
    V values[maxGroups][SubBlock::capacity];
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
    // samples inside a knee pipeline. A group with no dynamic band skips it: its gains are the
    // knees masked to +0, whatever the knees are.
    {
        for (int p = 0; p < groupCount; ++p)
        {
            const auto& g = groups[p];
            if (signBits (g.dynamic) == 0)
                continue;
            for (int k = 0; k < length; ++k)
            {
                values[p][k] = g.range * kneeAmountLanes (values[p][k], g.thresholdPower, g.kneeTop, g.thresholdInKnee);
            }
        }
    }

    // A group whose dynamic gains already sit on a target that stays put through the sub-block
    // keeps them: the follower's step from a gain to an equal target lands within 1e-12 dB of it
    // (a few roundings of a value of at most maxSettledDb) and so snaps onto it. Bands that are
    // not dynamic stay at 0 whatever their targets. Such groups skip the follower's chain.
    int moving[maxGroups];
    int movingCount = 0;
    for (int p = 0; p < groupCount; ++p)
    {
        auto& g = groups[p];
        V off = V::zero();
        for (int k = 0; k < length; ++k)
        {
            const V target = values[p][k];
            const V large = greaterThan (absLanes (target), V::splat (maxSettledDb));
            off = off | (g.dynamic & (notEqual (target, g.gain) | large));
        }
        if (signBits (off) != 0 || length == 0)
        {
            moving[movingCount++] = p;
            continue;
        }
        for (int k = 0; k < length; ++k)
            (g.dynamic & values[p][k]).store (gains[p][k]);
        g.gain = g.dynamic & values[p][length - 1];
    }

    // The gain followers: attack while the target lies further from 0 dB than the gain. Each
    // band's gain is one chain of dependent steps from sample to sample, which several groups
    // take side by side with their gains held in registers; a spare chain follows the first
    // group again into a row that goes nowhere. Their rows go straight to memory as doubles.
    constexpr int chains = V::width >= 8 ? 4 : 8;
    for (int first = 0; first < movingCount; first += chains)
    {
        int from[chains], to[chains];
        V gain[chains];
        for (int c = 0; c < chains; ++c)
        {
            from[c] = moving[first + c < movingCount ? first + c : first];
            to[c] = first + c < movingCount ? from[c] : groupCount;
            gain[c] = groups[from[c]].gain;
        }
        for (int k = 0; k < length; ++k)
            for (int c = 0; c < chains; ++c)
            {
                const auto& g = groups[from[c]];
                gain[c] = g.dynamic & nextGainLanes (gain[c], values[from[c]][k], g.attack, g.release);
                gain[c].store (gains[to[c]][k]);  // 0 when the band is not dynamic
            }
        for (int c = 0; c < chains && first + c < movingCount; ++c)
            groups[from[c]].gain = gain[c];
    }
}

/** The detectors of every grouped band over one sub-block of runLength samples (fixedLength
    when that is above 0), V::width bands to a register (detectGroups); the states, gains and
    per-sample gains are taken from the bands and written back to them. Flattened, so that the
    knees' logarithms are built in and those of many samples overlap. */
template <typename V, int fixedLength>
[[gnu::flatten]] void runDetectorKernelOver (const DetectorRoutes& routes, int runLength, double powerCoeff) noexcept
{
    const int length = fixedLength > 0 ? fixedLength : runLength;
    constexpr int W = V::width;
    constexpr int maxGroups = numBands / W + 3;

    // Spare lanes compute silence that goes nowhere.
    DetectorGroup<V> groups[maxGroups];
    struct Bands
    {
        BandState* band[W];
        double* gainAfter[W];
        bool dynamic[W];
        int used;
    };
    Bands bands[maxGroups];
    int groupCount = 0;

    // Every field of every lane of every group written first, then loaded: a vector load that
    // finds its lanes still in the store queue waits for them to be written out.
    enum { b0, b1, b2, a1, a2, s1Left, s1Right, s2Left, s2Right, envelope, gain, range, thresholdDb, thresholdPower,
           attack, release, dynamic, numFields };
    alignas (64) double field[maxGroups][numFields][W];
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < routes.count[r]; j += W)
        {
            const int p = groupCount++;
            auto& g = bands[p];
            auto& f = field[p];
            g.used = routes.count[r] - j < W ? routes.count[r] - j : W;
            groups[p].source = routes.source[r];
            for (int l = 0; l < W; ++l)
            {
                if (l >= g.used)  // a spare lane: a pass-through filter and a threshold of 1
                {
                    g.band[l] = nullptr;
                    g.gainAfter[l] = nullptr;
                    for (int i = 0; i < numFields; ++i)
                        f[i][l] = 0.0;
                    f[b0][l] = f[thresholdPower][l] = 1.0;
                    continue;
                }
                const DetectorJob& job = *routes.jobs[r][j + l];
                g.band[l] = job.band;
                g.gainAfter[l] = job.gainAfter;
                g.dynamic[l] = job.step->dynamicActive;
                const BandState& b = *job.band;
                const auto& c = b.detector[0].current;
                f[b0][l] = c.b0;
                f[b1][l] = c.b1;
                f[b2][l] = c.b2;
                f[a1][l] = c.a1;
                f[a2][l] = c.a2;
                f[s1Left][l] = b.detector[0].s1;
                f[s1Right][l] = b.detector[1].s1;
                f[s2Left][l] = b.detector[0].s2;
                f[s2Right][l] = b.detector[1].s2;
                f[envelope][l] = b.envelope;
                f[dynamic][l] = lanebits::maskOf (job.step->dynamicActive);
                if (! job.step->dynamicActive)
                {
                    // Its gains come out +0 whatever its dynamics, which lie elsewhere in the band:
                    // a spare lane's stand in for them.
                    f[gain][l] = f[range][l] = f[thresholdDb][l] = f[attack][l] = f[release][l] = 0.0;
                    f[thresholdPower][l] = 1.0;
                    continue;
                }
                f[gain][l] = b.dynamicGainDb;
                f[range][l] = b.rangeDb;
                f[thresholdDb][l] = b.thresholdDb;
                f[thresholdPower][l] = b.thresholdPower;
                f[attack][l] = b.attackCoeff;
                f[release][l] = b.releaseCoeff;
            }
        }
    for (int p = 0; p < groupCount; ++p)
    {
        auto& g = groups[p];
        const auto& f = field[p];
        g.b0 = V::load (f[b0]);
        g.b1 = V::load (f[b1]);
        g.b2 = V::load (f[b2]);
        g.a1 = V::load (f[a1]);
        g.a2 = V::load (f[a2]);
        g.s1[0] = V::load (f[s1Left]);
        g.s1[1] = V::load (f[s1Right]);
        g.s2[0] = V::load (f[s2Left]);
        g.s2[1] = V::load (f[s2Right]);
        g.envelope = V::load (f[envelope]);
        g.gain = V::load (f[gain]);
        g.range = V::load (f[range]);
        // Lane by lane the scalar's operations: the same bits as computing them one band at a time.
        g.thresholdInKnee = V::load (f[thresholdDb]) / V::splat (kneeWidthDb);
        g.thresholdPower = V::load (f[thresholdPower]);
        g.kneeTop = g.thresholdPower * V::splat (kneeTopRatio);
        g.attack = V::load (f[attack]);
        g.release = V::load (f[release]);
        g.dynamic = V::load (f[dynamic]);
    }

    alignas (64) double gains[maxGroups + 1][SubBlock::capacity][W];
    detectGroups<V, fixedLength> (groups, groupCount, length, powerCoeff, gains);

    for (int p = 0; p < groupCount; ++p)
    {
        const auto& g = groups[p];
        alignas (64) double s1[2][W], s2[2][W], envelope[W], gain[W];
        for (int c = 0; c < 2; ++c)
        {
            g.s1[c].store (s1[c]);
            g.s2[c].store (s2[c]);
        }
        g.envelope.store (envelope);
        g.gain.store (gain);
        for (int l = 0; l < bands[p].used; ++l)
        {
            BandState& b = *bands[p].band[l];
            double* after = bands[p].gainAfter[l];
            // A band that is not dynamic has a gain of +0 after every sample: no lane to pick out.
            if (bands[p].dynamic[l])
                for (int k = 0; k < length; ++k)
                    after[k] = gains[p][k][l];
            else
                for (int k = 0; k < length; ++k)
                    after[k] = 0.0;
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

/** runDetectorKernelOver, built again for whole control periods: with the count of samples
    known to the compiler, its loops take the shape of the data. */
template <typename V>
void runDetectorKernel (const DetectorRoutes& routes, int length, double powerCoeff) noexcept
{
    if (length == SubBlock::capacity)
        runDetectorKernelOver<V, SubBlock::capacity> (routes, length, powerCoeff);
    else
        runDetectorKernelOver<V, 0> (routes, length, powerCoeff);
}
} // namespace qiv
