/*
 * Copies the detectors of a moving run's detecting bands into row arrays, runs them in lanes over
 * one control period, and writes their state back. takeMovingDetectors must come first, since it
 * sets rows and active. runMovingDetectors does nothing when no row detects. returnMovingDetectors
 * restores only detecting rows and clears active, so a repeated call changes nothing.
 */
#include "MovingDetectors.h"
#include "BandState.h"
#include "Dynamics.h"
#include "MovingDetectorKernel.h"
#include "MovingSections.h"
#include "WideLanes.h"

namespace qiv
{
void takeMovingDetectors (MovingDetectors& d, const MovingSections& sec, const bool* detecting, double* gainDb) noexcept
{
    constexpr int group = MovingDetectors::rowsPerGroup;
    // Rows are rounded up to whole groups; for example, 5 bands and a group of 4 give 8 rows, the
    // last three spare.
    d.rows = (sec.count + group - 1) / group * group;
    d.active = false;
    for (int i = 0; i < d.rows; ++i)
    {
        const BandState* b = i < sec.count && detecting[i] ? sec.band[i] : nullptr;
        d.active = d.active || b != nullptr;
        d.detecting[i] = lanebits::maskOf (b != nullptr);
        // A row not detecting here: a pass-through filter and a threshold of 1, as a spare lane.
        putCoeffs (d.coeffs, i, b != nullptr ? b->detector[0].current : BiquadCoeffs {});
        for (int c = 0; c < 2; ++c)
        {
            d.s1[c][i] = b != nullptr ? b->detector[c].s1 : 0.0;
            d.s2[c][i] = b != nullptr ? b->detector[c].s2 : 0.0;
        }
        d.envelope[i] = b != nullptr ? b->envelope : 0.0;
        d.rangeDb[i] = b != nullptr ? b->rangeDb : 0.0;
        // The products and quotients the lanes would take, taken here once: the same roundings.
        const double thresholdDb = b != nullptr ? b->thresholdDb : 0.0;
        d.thresholdInKnee[i] = thresholdDb / kneeWidthDb;
        d.thresholdPower[i] = b != nullptr ? b->thresholdPower : 1.0;
        d.kneeTop[i] = d.thresholdPower[i] * kneeTopRatio;
        d.attack[i] = b != nullptr ? b->attackCoeff : 0.0;
        d.release[i] = b != nullptr ? b->releaseCoeff : 0.0;
        // gainDb is filled only for detecting rows; the lane kernel masks the other rows' gains
        // and stores them back unchanged.
        if (b != nullptr)
            gainDb[i] = b->dynamicGainDb;
    }
}

void runMovingDetectors (MovingDetectors& d, double* gainDb, const double (*pairs)[2], double powerCoeff,
                         int laneWidth) noexcept
{
    if (! d.active)
        return;
    static const bool eightLanes = processorRunsAvx512vl();
    if (laneWidth == 4 && eightLanes)
        runMovingDetectorEights (d, gainDb, pairs, powerCoeff);
    else if (laneWidth == 4)
        runMovingDetectorQuads (d, gainDb, pairs, powerCoeff);
    else if (laneWidth == 2)
        runMovingDetectorLanes<Lanes2> (d, gainDb, pairs, powerCoeff);
    else
        runMovingDetectorLanes<Lanes1> (d, gainDb, pairs, powerCoeff);
}

void returnMovingDetectors (MovingDetectors& d, const MovingSections& sec, const double* gainDb) noexcept
{
    // Rows past count are spares and are skipped, as are rows whose detecting mask is clear.
    for (int i = 0; i < sec.count && d.active; ++i)
    {
        if (lanebits::bitsOf (d.detecting[i]) == 0)
            continue;
        auto& b = *sec.band[i];
        for (int c = 0; c < 2; ++c)
        {
            b.detector[c].s1 = d.s1[c][i];
            b.detector[c].s2 = d.s2[c][i];
        }
        b.envelope = d.envelope[i];
        b.dynamicGainDb = gainDb[i];
    }
    d.active = false;
}
} // namespace qiv
