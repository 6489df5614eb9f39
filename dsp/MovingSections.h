#pragma once

#include "BandSettings.h"
#include "FilterDesign.h"
#include "ControlInterval.h"

namespace qiv
{
struct BandState;

/** What the audio pass of a moving run needs of its moving bands' main stages, recorded by the
    control pass period by period: the coefficients in use at the run's first sample, and per
    period the per-sample ramp step and the target its last sample lands on (a period's first
    coefficients are those the period before landed on). A stage without a ramp records a step
    of −0.0, which leaves every coefficient as it is (a zero's sign included), and its
    coefficients as target. Both channels of a moving band carry the same coefficients, so one
    value per band; bands (slots) in series order, so that consecutive bands load as one
    register of the wavefront. */
struct MovingSections
{
    static constexpr int runLength = 512;  // samples a moving run takes at most
    static constexpr int periods = runLength / controlInterval;

    struct Period
    {
        alignas (32) double step[5][numBands];
        alignas (32) double target[5][numBands];
    };

    Period period[periods];
    alignas (32) double start[5][numBands];
    alignas (32) double s1[2][numBands];  // the main stages' states per channel, while the audio pass runs
    alignas (32) double s2[2][numBands];
    BandState* band[numBands];  // the band in each slot
    // The coefficients each slot's last recorded ramp started from, for a period given up.
    BiquadCoeffs landedFrom[numBands];
    bool landed[numBands] {};
    int count = 0;              // slots in use
};
} // namespace qiv
