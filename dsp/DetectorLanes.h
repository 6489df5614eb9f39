#pragma once

#include "BandPath.h"

namespace qiv
{
/** True when the band's detector can run in the lanes below: its two stages carry the same
    fixed coefficients for the whole sub-block (no ramp) and its signal feeds no trace. */
bool detectorFitsLanes (const BandState& band, const BandStep& step) noexcept;

/** The detectors of bands that fit the lanes, several bands to a register: the band filters
    and power envelopes sample by sample, then every knee at once, then the gain followers. Each
    lane computes exactly what the one-band detector computes; only the order of independent
    work differs. Jobs that do not fit must not be given. */
void runDetectorLanes (const DetectorJob* jobs, int count, const SubBlock& buffers, int length,
                       const BlockContext& context) noexcept;

/** Whether this processor runs AVX2 code (and its system saves the wide registers). */
bool processorRunsAvx2() noexcept;

/** Four bands to an AVX2 register when true, two to an SSE2 register when false; both give the
    same bits. Set at start from processorRunsAvx2(); tests switch it to compare the widths. */
extern bool wideDetectorLanes;

/** The lane jobs of a sub-block by route (stereo, mid, side), with the pair each route hears. */
struct DetectorRoutes
{
    const DetectorJob* jobs[3][numBands];
    int count[3] = { 0, 0, 0 };
    const double (*source[3])[2] = { nullptr, nullptr, nullptr };
};

/** The lane detector four bands to a register; only where processorRunsAvx2(). */
void runDetectorQuads (const DetectorRoutes& routes, int length, double powerCoeff) noexcept;
} // namespace qiv
