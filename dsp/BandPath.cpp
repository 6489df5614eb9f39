#include "BandPath.h"
#include "Dynamics.h"
#include "FilterDesign.h"
#include "OnePole.h"
#include "Sidechain.h"

#include <algorithm>
#include <cmath>

namespace qiv
{
namespace
{
/** The pair a band works on: Stereo as is; Mid and Side one coded signal on both channels. */
void encodeRoute (int route, double x0, double x1, double& v0, double& v1) noexcept
{
    if (route == routeMid)
        v0 = v1 = (x0 + x1) * 0.5;
    else if (route == routeSide)
        v0 = v1 = (x0 - x1) * 0.5;
    else
    {
        v0 = x0;
        v1 = x1;
    }
}

/** Back to left and right from the channel-0 result y0, with the uncoded part of the band's input. */
void decodeRoute (int route, double x0, double x1, double& y0, double& y1) noexcept
{
    if (route == routeMid)
    {
        const double side = (x0 - x1) * 0.5;
        const double y = y0;
        y0 = y + side;
        y1 = y - side;
    }
    else if (route == routeSide)
    {
        const double mid = (x0 + x1) * 0.5;
        const double y = y0;
        y0 = mid + y;
        y1 = mid - y;
    }
}

/** One structure (route, type and its stages) on one sample, channel 0 then channel 1; the
    spectral cells, when given, act on the filtered pair before the route decoding. */
void filterStructure (int route, int type, SmoothedBiquad* mainStages, SmoothedBiquad* secondStages,
                      SmoothedBiquad (*cutStages)[BandState::maxCutSections], int sectionCount, double x0, double x1,
                      double& y0, double& y1, SpectralCells* cells = nullptr, double d0 = 0.0, double d1 = 0.0,
                      const CellDynamics* cellDynamics = nullptr) noexcept
{
    double v0, v1;
    encodeRoute (route, x0, x1, v0, v1);
    if (isCutType (type))
    {
        for (int j = 0; j < sectionCount; ++j)
        {
            v0 = cutStages[0][j].process (v0);
            v1 = cutStages[1][j].process (v1);
        }
        y0 = v0;
        y1 = v1;
    }
    else
    {
        y0 = secondStages[0].process (mainStages[0].process (v0));
        y1 = secondStages[1].process (mainStages[1].process (v1));
    }
    if (cells != nullptr)
        tickSpectralCells (*cells, d0, d1, y0, y1, *cellDynamics);
    decodeRoute (route, x0, x1, y0, y1);
}

/** The band's detector on one sample: its power envelope, the gain computer of a dynamic band
    and the selected band's trace. */
void runDetector (BandState& b, const BandSettings& s, const BandStep& step, double d0, double d1, double c2,
                  double* trace) noexcept
{
    const double u0 = smoothedBiquadTick (b.detector[0], d0);
    const double u1 = smoothedBiquadTick (b.detector[1], d1);
    b.envelope = averagePower (b.envelope, u0, u1, c2);
    if (step.dynamicActive)
    {
        const double target = (double) s.range * kneeAmount (b.envelope, b.thresholdPower, (double) s.threshold);
        b.dynamicGainDb = followGain (b.dynamicGainDb, target, b.attackCoeff, b.releaseCoeff);
        if (std::abs (b.dynamicGainDb - target) < 1e-12)
            b.dynamicGainDb = target;
    }
    else
        b.dynamicGainDb = 0.0;
    if (step.traced)
    {
        trace[0] = u0;
        trace[1] = u1;
    }
}

/** The part of the block input that the band acts on, through its audition stages. A Side
    band's region is heard as side signal: opposite on the two channels. */
void runAudition (BandState& b, int route, const double* dry, double* audition) noexcept
{
    double v0, v1;
    encodeRoute (route, dry[0], dry[1], v0, v1);
    audition[0] = smoothedBiquadTick (b.audition[0], v0);
    const double a1 = smoothedBiquadTick (b.audition[1], v1);
    audition[1] = route == routeSide ? -a1 : a1;
}

void guardStagePair (SmoothedBiquad* pair) noexcept
{
    pair[0].guardStates();
    pair[1].guardStates();
}

} // namespace

void runBandDetailed (BandState& b, const BandSettings& s, const BandStep& step, SubBlock& buffers, int length,
                      const BlockContext& ctx) noexcept
{
    const double fadeTarget = step.bandActive ? 1.0 : 0.0;
    const bool idleCapable = typeCanIdle (step.type) && b.gainDb == 0.0 && ! b.cells.active;
    const bool needsSource = step.detectorRuns || b.cells.active;

    CellDynamics cellDynamics;
    cellDynamics.thresholdDb = (double) s.threshold;
    cellDynamics.rangeDb = (double) s.range;
    cellDynamics.thresholdPower = b.thresholdPower;
    cellDynamics.attackCoeff = b.attackCoeff;
    cellDynamics.releaseCoeff = b.releaseCoeff;
    cellDynamics.powerCoeff = ctx.detectorPowerCoeff;
    cellDynamics.engaged = step.spectralActive && step.bandActive;

    for (int k = 0; k < length; ++k)
    {
        const double x0 = buffers.run[k][0];
        const double x1 = buffers.run[k][1];
        double y0, y1;

        // The detector hears the block input (or the sidechain), never what earlier bands made of it.
        double d0 = 0.0, d1 = 0.0;
        if (needsSource)
            detectorSource (buffers, k, step.route, ctx.sidechainMode, ctx.sidechainSource, d0, d1);
        if (step.detectorRuns)
            runDetector (b, s, step, d0, d1, ctx.detectorPowerCoeff, buffers.trace[k]);
        if (step.auditioned)
            runAudition (b, step.route, buffers.dry[k], buffers.audition[k]);

        const bool idleNow = idleCapable && (! step.dynamicActive || b.dynamicGainDb == 0.0);
        if (! idleNow)
        {
            b.idle = false;
            filterStructure (step.route, step.type, b.main, b.second, b.cut, b.sectionCount, x0, x1, y0, y1,
                             b.cells.active ? &b.cells : nullptr, d0, d1, &cellDynamics);
        }
        else
        {
            y0 = x0;
            y1 = x1;
            if (! b.idle)
                for (int c = 0; c < 2; ++c)
                {
                    b.main[c].reset();
                    b.second[c].reset();
                }
            b.idle = true;
        }

        if (b.crossfade < 1.0)
        {
            double o0 = x0, o1 = x1;
            if (! b.oldIdle)
                filterStructure (b.oldRoute, b.oldType, b.oldMain, b.oldSecond, b.oldCut, b.oldSectionCount, x0, x1, o0, o1);
            const double p = b.crossfade;
            b.crossfade = std::min (p + ctx.crossfadeStep, 1.0);
            const double w = p * p * (3.0 - 2.0 * p);  // smoothstep of the position before the step
            y0 = o0 + (y0 - o0) * w;
            y1 = o1 + (y1 - o1) * w;
        }

        b.fade = smoothTowards (b.fade, fadeTarget, ctx.sampleSmoothing, 1e-12);
        if (y0 != x0)
            buffers.run[k][0] = b.fade == 1.0 ? y0 : x0 + (y0 - x0) * b.fade;
        if (y1 != x1)
            buffers.run[k][1] = b.fade == 1.0 ? y1 : x1 + (y1 - x1) * b.fade;
    }
}

void guardBandStages (BandState& b, const BandStep& step) noexcept
{
    if (isCutType (step.type))
        for (int j = 0; j < b.sectionCount; ++j)
        {
            b.cut[0][j].guardStates();
            b.cut[1][j].guardStates();
        }
    else
    {
        guardStagePair (b.main);
        guardStagePair (b.second);
    }

    if (isCutType (b.oldType))
        for (int j = 0; j < b.oldSectionCount; ++j)
        {
            b.oldCut[0][j].guardStates();
            b.oldCut[1][j].guardStates();
        }
    else
    {
        guardStagePair (b.oldMain);
        guardStagePair (b.oldSecond);
    }
}
} // namespace qiv
