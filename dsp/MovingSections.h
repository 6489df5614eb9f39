#pragma once

#include "BandSettings.h"
#include "ControlInterval.h"

namespace qiv
{
struct BandState;

/** What the audio pass of a moving run needs of its moving bands' main stages, recorded by the
    control pass period by period: the coefficients in use at the run's first sample, and per
    period the per-sample ramp step and the target its last sample lands on (a period's first
    coefficients are those the period before landed on). A stage without a ramp records a step
    of −0.0, which leaves every coefficient as it is (a zero's sign included), and its
    coefficients as target. Both channels of a band side by side, bands (slots) in series order,
    so that consecutive bands load as one register of the wavefront. */
struct MovingSections
{
    static constexpr int runLength = 512;  // samples a moving run takes at most
    static constexpr int periods = runLength / controlInterval;
    static constexpr int lanes = 2 * numBands;

    struct Period
    {
        alignas (32) double step[5][lanes];
        alignas (32) double target[5][lanes];
    };

    Period period[periods];
    alignas (32) double start[5][lanes];
    alignas (32) double s1[lanes];  // the main stages' states, while the audio pass runs
    alignas (32) double s2[lanes];
    BandState* band[numBands];      // the band in each slot
    int count = 0;                  // slots in use
};
} // namespace qiv
