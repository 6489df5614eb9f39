#include "BandPath.h"
#include "Dynamics.h"
#include "FilterDesign.h"
#include "OnePole.h"
#include "Sidechain.h"
#include "StagePair.h"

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

/** One structure's stages on one sample, after the route encoding and before the decoding. */
void filterEncoded (int route, int type, SmoothedBiquad* mainStages, SmoothedBiquad* secondStages,
                    SmoothedBiquad (*cutStages)[BandState::maxCutSections], int sectionCount, double x0, double x1,
                    double& y0, double& y1) noexcept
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
}

/** One structure (route, type and its stages) on one sample, channel 0 then channel 1. */
void filterStructure (int route, int type, SmoothedBiquad* mainStages, SmoothedBiquad* secondStages,
                      SmoothedBiquad (*cutStages)[BandState::maxCutSections], int sectionCount, double x0, double x1,
                      double& y0, double& y1) noexcept
{
    filterEncoded (route, type, mainStages, secondStages, cutStages, sectionCount, x0, x1, y0, y1);
    decodeRoute (route, x0, x1, y0, y1);
}

/** The band's detector on one sample: its power envelope, the gain computer of a dynamic band
    and the selected band's trace. */
void runDetector (BandState& b, const BandSettings& s, const BandStep& step, double d0, double d1, double c2,
                  double* trace) noexcept
{
    const auto u = tickStagePair (b.detector, SamplePair::of (d0, d1));
    const double u0 = u.left(), u1 = u.right();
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
    const auto a = tickStagePair (b.audition, SamplePair::of (v0, v1));
    audition[0] = a.left();
    audition[1] = route == routeSide ? -a.right() : a.right();
}

void guardStagePair (SmoothedBiquad* pair) noexcept
{
    pair[0].guardStates();
    pair[1].guardStates();
}

} // namespace

namespace
{
/** The detector over a run of samples, its stages in registers: the power envelope, the gain
    computer of a dynamic band and the selected band's trace. gainAfter[k] is the dynamic gain
    after sample k, which decides whether the band may pass sample k through. */
void runDetectorOverRun (BandState& b, const BandSettings& s, const BandStep& step, const double (*sources)[2],
                         int length, double c2, double (*trace)[2], double* gainAfter) noexcept
{
    if (! RegisterStagePair::canRunAsPair (b.detector))
    {
        for (int k = 0; k < length; ++k)
        {
            runDetector (b, s, step, sources[k][0], sources[k][1], c2, trace[k]);
            gainAfter[k] = b.dynamicGainDb;
        }
        return;
    }

    RegisterStagePair detector (b.detector);
    double envelope = b.envelope;
    double gain = b.dynamicGainDb;
    const double range = (double) s.range, threshold = (double) s.threshold;
    for (int k = 0; k < length; ++k)
    {
        const auto u = detector.tick (SamplePair::load (sources[k]), b.detector);
        envelope = averagePower (envelope, u.left(), u.right(), c2);
        if (step.dynamicActive)
        {
            const double target = range * kneeAmount (envelope, b.thresholdPower, threshold);
            gain = followGain (gain, target, b.attackCoeff, b.releaseCoeff);
            if (std::abs (gain - target) < 1e-12)
                gain = target;
        }
        else
            gain = 0.0;
        gainAfter[k] = gain;
        if (step.traced)
            u.store (trace[k]);
    }
    detector.store (b.detector);
    b.envelope = envelope;
    b.dynamicGainDb = gain;
}

/** A band that filters every sample of the run with its main (and a Tilt Shelf's second) stages,
    both channels at once with the stages in registers. */
void filterRunInRegisters (BandState& b, int route, const SubBlock& buffers, int length, double (*filtered)[2]) noexcept
{
    RegisterStagePair mainPair (b.main);
    const bool withSecond = ! (b.second[0].passesThrough() && b.second[1].passesThrough());
    RegisterStagePair secondPair (b.second);
    for (int k = 0; k < length; ++k)
    {
        double v0, v1;
        encodeRoute (route, buffers.run[k][0], buffers.run[k][1], v0, v1);
        auto y = mainPair.tick (SamplePair::of (v0, v1), b.main);
        if (withSecond)
            y = secondPair.tick (y, b.second);
        y.store (filtered[k]);
    }
    mainPair.store (b.main);
    if (withSecond)
        secondPair.store (b.second);
}
} // namespace

void runBandDetailed (BandState& b, const BandSettings& s, const BandStep& step, SubBlock& buffers, int length,
                      const BlockContext& ctx) noexcept
{
    const double fadeTarget = step.bandActive ? 1.0 : 0.0;
    const bool idleCapable = typeCanIdle (step.type) && b.gainDb == 0.0 && ! b.cells.active;

    // In turn over the whole run: the detector and the audition; the band's own stages; the
    // cells (each cell over the run, the nine still in series per sample); the route decoding,
    // crossfade and fade. The parts share no state within a run, so this gives the per-sample
    // order's result while each part keeps its state in registers.
    double sources[SubBlock::capacity][2];
    double gainAfter[SubBlock::capacity];
    double filtered[SubBlock::capacity][2];
    bool idleAt[SubBlock::capacity];

    // The detector hears the block input (or the sidechain), never what earlier bands made of it.
    if (step.detectorRuns || b.cells.active)
        for (int k = 0; k < length; ++k)
            detectorSource (buffers, k, step.route, ctx.sidechainMode, ctx.sidechainSource, sources[k][0], sources[k][1]);
    if (step.detectorRuns)
        runDetectorOverRun (b, s, step, sources, length, ctx.detectorPowerCoeff, buffers.trace, gainAfter);
    else
        std::fill (gainAfter, gainAfter + length, b.dynamicGainDb);
    if (step.auditioned)
        for (int k = 0; k < length; ++k)
            runAudition (b, step.route, buffers.dry[k], buffers.audition[k]);

    bool anyIdle = false;
    for (int k = 0; k < length; ++k)
    {
        idleAt[k] = idleCapable && (! step.dynamicActive || gainAfter[k] == 0.0);
        anyIdle = anyIdle || idleAt[k];
    }

    if (! anyIdle && ! isCutType (step.type) && RegisterStagePair::canRunAsPair (b.main)
        && RegisterStagePair::canRunAsPair (b.second))
    {
        b.idle = false;
        filterRunInRegisters (b, step.route, buffers, length, filtered);
    }
    else
        for (int k = 0; k < length; ++k)
        {
            if (! idleAt[k])
            {
                b.idle = false;
                filterEncoded (step.route, step.type, b.main, b.second, b.cut, b.sectionCount, buffers.run[k][0],
                               buffers.run[k][1], filtered[k][0], filtered[k][1]);
            }
            else
            {
                if (! b.idle)
                    for (int c = 0; c < 2; ++c)
                    {
                        b.main[c].reset();
                        b.second[c].reset();
                    }
                b.idle = true;
            }
        }

    if (b.cells.active)  // never idle then
    {
        CellDynamics cellDynamics;
        cellDynamics.thresholdDb = (double) s.threshold;
        cellDynamics.rangeDb = (double) s.range;
        cellDynamics.thresholdPower = b.thresholdPower;
        cellDynamics.attackCoeff = b.attackCoeff;
        cellDynamics.releaseCoeff = b.releaseCoeff;
        cellDynamics.powerCoeff = ctx.detectorPowerCoeff;
        cellDynamics.engaged = step.spectralActive && step.bandActive;
        runSpectralCells (b.cells, sources, filtered, length, cellDynamics);
    }

    double fade = b.fade;
    for (int k = 0; k < length; ++k)
    {
        const double x0 = buffers.run[k][0];
        const double x1 = buffers.run[k][1];
        double y0 = x0, y1 = x1;
        if (! idleAt[k])
        {
            y0 = filtered[k][0];
            y1 = filtered[k][1];
            decodeRoute (step.route, x0, x1, y0, y1);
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

        fade = smoothTowards (fade, fadeTarget, ctx.sampleSmoothing, 1e-12);
        if (y0 != x0)
            buffers.run[k][0] = fade == 1.0 ? y0 : x0 + (y0 - x0) * fade;
        if (y1 != x1)
            buffers.run[k][1] = fade == 1.0 ? y1 : x1 + (y1 - x1) * fade;
    }
    b.fade = fade;
}

void guardBandStages (BandState& b, const BandStep& step) noexcept
{
    if (step.detectorRuns)
        guardStagePairStates (b.detector);
    if (step.auditioned)
        guardStagePairStates (b.audition);
    if (b.cells.active)
        guardSpectralCells (b.cells);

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
