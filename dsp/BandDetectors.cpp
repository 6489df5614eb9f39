// The bands' detectors over a sub-block: lanes of several bands where they fit, else one band at
// a time, each with its power envelope, gain computer and follower.

#include "BandPath.h"
#include "DetectorLanes.h"
#include "Dynamics.h"
#include "GainComputerLanes.h"
#include "Sidechain.h"
#include "StagePair.h"

#include <new>

namespace qiv
{
namespace
{
/** The dynamic gain after one more detected sample: 0 unless the band is dynamic, else its
    follower one step towards the gain computer's target, snapped to the target within 1e-12. */
double nextDetectorGain (double gainDb, double envelope, bool dynamic, double rangeDb, double thresholdPower,
                         double thresholdDb, double attackCoeff, double releaseCoeff) noexcept
{
    if (! dynamic)
        return 0.0;
    using L = Lanes1;
    const L amount = kneeAmountLanes (L { envelope }, L { thresholdPower }, L { thresholdPower * kneeTopRatio },
                                      L { thresholdDb / kneeWidthDb });
    const L target = L { rangeDb } * amount;
    return snapLanes (followGainLanes (L { gainDb }, target, L { attackCoeff }, L { releaseCoeff }), target).v;
}

/** The band's detector on one sample: its power envelope, the gain computer of a dynamic band
    and the selected band's trace. */
void runDetector (BandState& b, const BandStep& step, double d0, double d1, double c2,
                  double* trace) noexcept
{
    const auto u = tickStagePair (b.detector, SamplePair::of (d0, d1));
    b.envelope = averagePower (b.envelope, u.left(), u.right(), c2);
    b.dynamicGainDb = nextDetectorGain (b.dynamicGainDb, b.envelope, step.dynamicActive, b.rangeDb, b.thresholdPower,
                                        b.thresholdDb, b.attackCoeff, b.releaseCoeff);
    if (step.traced)
        u.store (trace);
}

/** The detector over a run of samples, its stages in registers. gainAfter[k] is the dynamic
    gain after sample k, which decides whether the band may pass sample k through. */
void runDetectorOverRun (BandState& b, const BandStep& step, const double (*sources)[2],
                         int length, double c2, double (*trace)[2], double* gainAfter) noexcept
{
    if (! RegisterStagePair::canRunAsPair (b.detector))
    {
        for (int k = 0; k < length; ++k)
        {
            runDetector (b, step, sources[k][0], sources[k][1], c2, trace[k]);
            gainAfter[k] = b.dynamicGainDb;
        }
        return;
    }

    RegisterStagePair detector (b.detector);
    double envelope = b.envelope;
    double gain = b.dynamicGainDb;
    const double range = b.rangeDb, threshold = b.thresholdDb;
    for (int k = 0; k < length; ++k)
    {
        const auto u = detector.tick (SamplePair::load (sources[k]), b.detector);
        envelope = averagePower (envelope, u.left(), u.right(), c2);
        gain = nextDetectorGain (gain, envelope, step.dynamicActive, range, b.thresholdPower, threshold, b.attackCoeff,
                                 b.releaseCoeff);
        gainAfter[k] = gain;
        if (step.traced)
            u.store (trace[k]);
    }
    detector.store (b.detector);
    b.envelope = envelope;
    b.dynamicGainDb = gain;
}
} // namespace

void runDetectors (const DetectorJob* jobs, int count, SubBlock& buffers, int length, const BlockContext& ctx) noexcept
{
    if (count <= 0)
        return;
    // What one band's detector keeps in registers over the run, here side by side in memory.
    struct Lane
    {
        RegisterStagePair stages;
        BandState* band;
        double* gainAfter;
        double envelope, gain, range, threshold, thresholdPower, attack, release;
        int route;
        bool dynamic, traced;
    };
    alignas (16) unsigned char storage[sizeof (Lane) * numBands];
    auto* lanes = reinterpret_cast<Lane*> (storage);
    int n = 0;
    const double c2 = ctx.detectorPowerCoeff;

    DetectorJob laneJobs[numBands];
    int laneCount = 0;
    for (int j = 0; j < count; ++j)
    {
        auto& b = *jobs[j].band;
        const auto& step = *jobs[j].step;
        if (laneCount < numBands && detectorFitsLanes (b, step))
        {
            laneJobs[laneCount++] = jobs[j];
            continue;
        }
        if (! RegisterStagePair::canRunAsPair (b.detector) || n == numBands)
        {
            double sources[SubBlock::capacity][2];
            for (int k = 0; k < length; ++k)
                detectorSource (buffers, k, step.route, ctx.sidechainMode, ctx.sidechainSource, sources[k][0],
                                sources[k][1]);
            runDetectorOverRun (b, step, sources, length, c2, buffers.trace, jobs[j].gainAfter);
            continue;
        }
        new (lanes + n) Lane { RegisterStagePair (b.detector), &b, jobs[j].gainAfter, b.envelope, b.dynamicGainDb,
                               b.rangeDb, b.thresholdDb, b.thresholdPower, b.attackCoeff, b.releaseCoeff,
                               step.route, step.dynamicActive, step.traced };
        ++n;
    }
    runDetectorLanes (laneJobs, laneCount, buffers, length, ctx);

    // The detectors hear the block input, never each other: their recursions overlap when
    // every band takes one sample in turn.
    for (int k = 0; k < length; ++k)
        for (int j = 0; j < n; ++j)
        {
            auto& l = lanes[j];
            double d0, d1;
            detectorSource (buffers, k, l.route, ctx.sidechainMode, ctx.sidechainSource, d0, d1);
            const auto u = l.stages.tick (SamplePair::of (d0, d1), l.band->detector);
            l.envelope = averagePower (l.envelope, u.left(), u.right(), c2);
            l.gain = nextDetectorGain (l.gain, l.envelope, l.dynamic, l.range, l.thresholdPower, l.threshold, l.attack,
                                       l.release);
            l.gainAfter[k] = l.gain;
            if (l.traced)
                u.store (buffers.trace[k]);
        }

    for (int j = 0; j < n; ++j)
    {
        auto& l = lanes[j];
        l.stages.store (l.band->detector);
        l.band->envelope = l.envelope;
        l.band->dynamicGainDb = l.gain;
    }
}
} // namespace qiv
