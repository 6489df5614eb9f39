#pragma once

// The moving run's detectors in lanes (MovingDetectors), written once for any lane type V.
// Templates only, for the reason given in DetectorLaneKernel.h.

#include "DetectorLaneKernel.h"
#include "MovingDetectors.h"
#include "SmoothedBiquad.h"

namespace qiv
{
/** runMovingDetectors V::width rows to a register: the groups holding a detecting row are
    loaded whole, run through detectGroups over one control period, guarded and stored whole.
    Flattened, so that the knees' logarithms are built in and those of many samples overlap. */
template <typename V>
[[gnu::flatten]] void runMovingDetectorLanes (MovingDetectors& d, double* gainDb, const double (*pairs)[2],
                                              double powerCoeff) noexcept
{
    constexpr int W = V::width;
    constexpr int maxGroups = numBands / W;
    static_assert (MovingDetectors::rowsPerGroup % W == 0, "whole registers in the rows taken");
    DetectorGroup<V> groups[maxGroups];
    int firstRow[maxGroups];
    int count = 0;
    for (int i = 0; i < d.rows; i += W)
    {
        const V detecting = V::load (d.detecting + i);
        if (signBits (detecting) == 0)
            continue;
        firstRow[count] = i;
        auto& g = groups[count++];
        g.b0 = V::load (d.coeffs[0] + i);
        g.b1 = V::load (d.coeffs[1] + i);
        g.b2 = V::load (d.coeffs[2] + i);
        g.a1 = V::load (d.coeffs[3] + i);
        g.a2 = V::load (d.coeffs[4] + i);
        for (int c = 0; c < 2; ++c)
        {
            g.s1[c] = V::load (d.s1[c] + i);
            g.s2[c] = V::load (d.s2[c] + i);
        }
        g.envelope = V::load (d.envelope + i);
        g.gain = detecting & V::load (gainDb + i);
        g.range = V::load (d.rangeDb + i);
        g.thresholdInKnee = V::load (d.thresholdInKnee + i);
        g.thresholdPower = V::load (d.thresholdPower + i);
        g.kneeTop = V::load (d.kneeTop + i);
        g.attack = V::load (d.attack + i);
        g.release = V::load (d.release + i);
        g.dynamic = detecting;
        g.source = pairs;
    }

    alignas (64) double gains[maxGroups + 1][SubBlock::capacity][W];
    detectGroups<V, SubBlock::capacity> (groups, count, SubBlock::capacity, powerCoeff, gains);

    for (int p = 0; p < count; ++p)
    {
        auto& g = groups[p];
        const int i = firstRow[p];
        for (int c = 0; c < 2; ++c)
        {
            // The guard the band path gives its detector's stages once per control period.
            guardStateLanes (g.s1[c], g.s2[c], SmoothedBiquad::tinyState);
            g.s1[c].store (d.s1[c] + i);
            g.s2[c].store (d.s2[c] + i);
        }
        g.envelope.store (d.envelope + i);
        selectLanes (g.dynamic, g.gain, V::load (gainDb + i)).store (gainDb + i);
    }
}
} // namespace qiv
