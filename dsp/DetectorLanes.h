#pragma once

#include "BandPath.h"

namespace qiv
{
/** True when the band's detector can run in the lanes below: its two stages carry the same
    fixed coefficients for the whole sub-block (no ramp) and its signal feeds no trace. */
inline bool detectorFitsLanes (const BandState& b, const BandStep& step) noexcept
{
    return b.detector[0].rampLeft == 0 && b.detector[1].rampLeft == 0 && b.detector[0].current == b.detector[1].current
           && ! step.traced;
}

/** The detectors of bands that fit the lanes, several bands to a register: the band filters
    and power envelopes sample by sample, then every knee at once, then the gain followers. Each
    lane computes exactly what the one-band detector computes; only the order of independent
    work differs. Jobs that do not fit must not be given. */
void runDetectorLanes (const DetectorJob* jobs, int count, const SubBlock& buffers, int length,
                       const BlockContext& context) noexcept;

/** The pair that every band of the route hears over the sub-block's length samples: the
    sidechain filter's output of the block input as it is (stereo in Internal mode), else worked
    out into room. */
using DetectorPairs = const double (*)[2];
DetectorPairs detectorPairOf (const SubBlock& buffers, int length, int route, const BlockContext& context,
                              double (*room)[2]) noexcept;

/** The lane jobs of a sub-block by route (stereo, mid, side), with the pair each route hears. */
struct DetectorRoutes
{
    const DetectorJob* jobs[3][numBands];
    int count[3] = { 0, 0, 0 };
    const double (*source[3])[2] = { nullptr, nullptr, nullptr };
};

} // namespace qiv
