#include "BandPath.h"
#include "DetectorLanes.h"
#include "Dynamics.h"
#include "GainComputerLanes.h"
#include "FilterDesign.h"
#include "OnePole.h"
#include "Sidechain.h"
#include "StagePair.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace qiv
{
namespace
{
/** Both channels of one band stage held in registers for one sub-block (RegisterStagePair),
    with the pass-through test and the reset of SmoothedBiquad::process. The two channels of a
    band stage always carry the same coefficients and ramp; only their states differ. */
struct LiveStage
{
    RegisterStagePair regs;
    bool identity = true;
    bool initialised = false;
    SmoothedBiquad* left = nullptr;
    SmoothedBiquad* right = nullptr;

    void load (SmoothedBiquad& l, SmoothedBiquad& r) noexcept
    {
        left = &l;
        right = &r;
        regs = RegisterStagePair (l, r);
        identity = l.identity;
        initialised = l.initialised;
    }

    void store() const noexcept
    {
        regs.store (*left, *right);
        for (auto* stage : { left, right })
        {
            stage->identity = identity;
            stage->initialised = initialised;
        }
    }

    void reset() noexcept
    {
        regs.s1 = regs.s2 = SamplePair::splat (0.0);
        regs.rampLeft = 0;
        initialised = false;
    }

    SamplePair tick (SamplePair x) noexcept
    {
        // A channel at rest on the identity would return x; computing it gives x as well.
        if (identity && regs.s1.isZero() && regs.s2.isZero())
            return x;
        const bool ramping = regs.rampLeft > 0;
        const SamplePair y = regs.tick (x, *left, *right);
        if (ramping && regs.rampLeft == 0)
            identity = isIdentity (left->target);
        return y;
    }
};

/** One structure (route, type and its stages) held live for a sub-block. */
struct LiveStructure
{
    LiveStage stages[BandState::maxCutSections];
    int count = 0;
    int route = routeStereo;

    void load (BandState& b, int structureRoute, int type, bool old) noexcept
    {
        route = structureRoute;
        count = 0;
        if (isCutType (type))
        {
            auto& cut = old ? b.oldCut : b.cut;
            const int n = old ? b.oldSectionCount : b.sectionCount;
            for (int j = 0; j < n && j < BandState::maxCutSections; ++j)
                stages[count++].load (cut[0][j], cut[1][j]);
        }
        else
        {
            auto* mainStages = old ? b.oldMain : b.main;
            auto* secondStages = old ? b.oldSecond : b.second;
            stages[count++].load (mainStages[0], mainStages[1]);
            stages[count++].load (secondStages[0], secondStages[1]);
        }
    }

    void store() const noexcept
    {
        for (int i = 0; i < count; ++i)
            stages[i].store();
    }

    /** The structure's output for the band input (x0, x1): coded by the route, filtered, decoded. */
    SamplePair run (double x0, double x1) noexcept { return decode (x0, x1, filter (x0, x1)); }

    /** Coded by the route and filtered: what the spectral cells act on. */
    SamplePair filter (double x0, double x1) noexcept
    {
        SamplePair v;
        if (route == routeMid)
            v = SamplePair::splat ((x0 + x1) * 0.5);
        else if (route == routeSide)
            v = SamplePair::splat ((x0 - x1) * 0.5);
        else
            v = SamplePair::of (x0, x1);

        for (int i = 0; i < count; ++i)
            v = stages[i].tick (v);
        return v;
    }

    SamplePair decode (double x0, double x1, SamplePair v) const noexcept
    {
        // Decoded from the channel-0 result, with the uncoded part of the band's input.
        const double y = v.left();
        if (route == routeMid)
        {
            const double side = (x0 - x1) * 0.5;
            return SamplePair::of (y + side, y - side);
        }
        if (route == routeSide)
        {
            const double mid = (x0 + x1) * 0.5;
            return SamplePair::of (mid + y, mid - y);
        }
        return v;
    }
};

/** SmoothedBiquad::guardStates on both channel stages, the two channels side by side. */
void guardStagePair (SmoothedBiquad* pair) noexcept
{
    auto s1 = SamplePair::of (pair[0].s1, pair[1].s1);
    auto s2 = SamplePair::of (pair[0].s2, pair[1].s2);
    guardStateLanes (s1, s2, SmoothedBiquad::tinyState);
    pair[0].s1 = s1.left();
    pair[1].s1 = s1.right();
    pair[0].s2 = s2.left();
    pair[1].s2 = s2.right();
}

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

/** The part of the block input that the band acts on, through its audition stages: Mid and
    Side bands hear their coded signal, and a Side band's region plays as side signal, opposite
    on the two channels. */
void runAudition (BandState& b, int route, const double* dry, double* audition) noexcept
{
    SamplePair v = SamplePair::of (dry[0], dry[1]);
    if (route == routeMid)
        v = SamplePair::splat ((dry[0] + dry[1]) * 0.5);
    else if (route == routeSide)
        v = SamplePair::splat ((dry[0] - dry[1]) * 0.5);
    const auto a = tickStagePair (b.audition, v);
    audition[0] = a.left();
    audition[1] = route == routeSide ? -a.right() : a.right();
}

/** (y != x ? y : x) per lane, the way the fade step leaves a sample that the band did not change
    (a NaN counts as changed). */
QIV_ALWAYS_INLINE SamplePair changedOr (SamplePair y, SamplePair x) noexcept
{
    return selectLanes (notEqual (y, x), y, x);
}

/** What the spectral cells need per sample besides the signals. */
CellDynamics cellDynamicsOf (const BandState& b, const BandStep& step, const BlockContext& ctx) noexcept
{
    CellDynamics d;
    d.thresholdDb = b.thresholdDb;
    d.rangeDb = b.rangeDb;
    d.thresholdPower = b.thresholdPower;
    d.attackCoeff = b.attackCoeff;
    d.releaseCoeff = b.releaseCoeff;
    d.powerCoeff = ctx.detectorPowerCoeff;
    d.engaged = step.spectralActive && step.bandActive;
    d.laneWidth = ctx.laneWidth;
    return d;
}

/** A stereo band that is not a cut, fully in (active, no crossfade, no fade), whose own stages
    can run in registers: the fade and crossfade bookkeeping of the general path changes nothing. */
bool runsFullyInAsPair (const BandState& b, const BandStep& step) noexcept
{
    return step.route == routeStereo && ! isCutType (step.type) && b.crossfade >= 1.0 && b.fade == 1.0
           && step.bandActive && RegisterStagePair::canRunAsPair (b.main) && RegisterStagePair::canRunAsPair (b.second);
}

/** The common case of a spectral band: a stereo Bell fully in, without crossfade, whose cells
    run (so it never idles). Its own stages stay in registers over the run, then the cells filter
    it; the fade and idle bookkeeping is left out. Each sample gets exactly what the general path
    computes. */
bool runSteadyCellBand (BandState& b, const BandStep& step, SubBlock& buffers, int length,
                        const BlockContext& ctx) noexcept
{
    if (! b.cells.active || ! runsFullyInAsPair (b, step))
        return false;

    if (step.auditioned)
        for (int k = 0; k < length; ++k)
            runAudition (b, step.route, buffers.dry[k], buffers.audition[k]);

    double filtered[SubBlock::capacity][2];
    RegisterStagePair main (b.main);
    if (b.second[0].passesThrough() && b.second[1].passesThrough())
        for (int k = 0; k < length; ++k)
            main.tick (SamplePair::load (buffers.run[k]), b.main).store (filtered[k]);
    else
    {
        RegisterStagePair second (b.second);
        for (int k = 0; k < length; ++k)
            second.tick (main.tick (SamplePair::load (buffers.run[k]), b.main), b.second).store (filtered[k]);
        second.store (b.second);
    }
    main.store (b.main);

    // The cells hear the block input (or the sidechain), never what earlier bands made of it.
    double sources[SubBlock::capacity][2];
    for (int k = 0; k < length; ++k)
        detectorSource (buffers, k, step.route, ctx.sidechainMode, ctx.sidechainSource, sources[k][0], sources[k][1]);
    runSpectralCells (b.cells, sources, filtered, length, cellDynamicsOf (b, step, ctx));
    for (int k = 0; k < length; ++k)
        changedOr (SamplePair::load (filtered[k]), SamplePair::load (buffers.run[k])).store (buffers.run[k]);
    b.idle = false;
    return true;
}

/** The common case of a moving band: a stereo Bell or shelf fully in, without crossfade or
    cells, that never idles in this run. Its stages stay in registers over the run and the
    fade and idle bookkeeping is left out; each sample gets exactly what the general path computes. */
bool isSteady (const BandState& b, const BandStep& step, bool idleCapable) noexcept
{
    return ! idleCapable && ! b.cells.active && runsFullyInAsPair (b, step);
}

bool idlesPossibly (const BandState& b, const BandStep& step) noexcept
{
    return typeCanIdle (step.type) && b.gainDb == 0.0 && ! b.cells.active;
}

bool runSteadyBand (BandState& b, const BandStep& step, SubBlock& buffers, int length, bool idleCapable) noexcept
{
    if (! isSteady (b, step, idleCapable))
        return false;

    if (step.auditioned)
        for (int k = 0; k < length; ++k)
            runAudition (b, step.route, buffers.dry[k], buffers.audition[k]);

    RegisterStagePair main (b.main);
    if (b.second[0].passesThrough() && b.second[1].passesThrough())
    {
        // Every type but the Tilt Shelf: the second stage rests on the identity. The samples
        // on which the ramp runs on, the one on which it lands, and those after it.
        const int ramping = std::clamp (main.rampLeft - 1, 0, length);
        int k = 0;
        for (; k < ramping; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (main.tickRamping (x), x).store (buffers.run[k]);
        }
        main.rampLeft -= ramping;
        for (; k < length && main.rampLeft > 0; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (main.tick (x, b.main), x).store (buffers.run[k]);
        }
        for (; k < length; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (main.tickFixed (x), x).store (buffers.run[k]);
        }
    }
    else
    {
        RegisterStagePair second (b.second);
        for (int k = 0; k < length; ++k)
        {
            const auto x = SamplePair::load (buffers.run[k]);
            changedOr (second.tick (main.tick (x, b.main), b.second), x).store (buffers.run[k]);
        }
        second.store (b.second);
    }

    main.store (b.main);
    b.idle = false;
    return true;
}
} // namespace

bool runSteadyPair (BandState& a, const BandStep& stepA, BandState& b, const BandStep& stepB, SubBlock& buffers,
                    int length) noexcept
{
    // Both without a second stage and without audition: the common moving Bell or shelf.
    for (auto [band, step] : { std::pair<BandState*, const BandStep*> { &a, &stepA }, { &b, &stepB } })
        if (! isSteady (*band, *step, idlesPossibly (*band, *step)) || step->auditioned
            || ! (band->second[0].passesThrough() && band->second[1].passesThrough()))
            return false;

    // Band b takes each sample right after band a; the two recursions overlap. As in
    // runSteadyBand: the samples on which both ramps run on, those on which one lands, the rest.
    RegisterStagePair first (a.main), second (b.main);
    const int ramping = std::min (std::clamp (first.rampLeft - 1, 0, length), std::clamp (second.rampLeft - 1, 0, length));
    int k = 0;
    for (; k < ramping; ++k)
    {
        const auto x = SamplePair::load (buffers.run[k]);
        const auto y = changedOr (first.tickRamping (x), x);
        changedOr (second.tickRamping (y), y).store (buffers.run[k]);
    }
    first.rampLeft -= ramping;
    second.rampLeft -= ramping;
    for (; k < length && (first.rampLeft > 0 || second.rampLeft > 0); ++k)
    {
        const auto x = SamplePair::load (buffers.run[k]);
        const auto y = changedOr (first.tick (x, a.main), x);
        changedOr (second.tick (y, b.main), y).store (buffers.run[k]);
    }
    for (; k < length; ++k)
    {
        const auto x = SamplePair::load (buffers.run[k]);
        const auto y = changedOr (first.tickFixed (x), x);
        changedOr (second.tickFixed (y), y).store (buffers.run[k]);
    }
    first.store (a.main);
    second.store (b.main);
    a.idle = false;
    b.idle = false;
    return true;
}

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

void runBandDetailed (BandState& b, const BandSettings&, const BandStep& step, SubBlock& buffers, int length,
                      const BlockContext& ctx, const double* detectedGain) noexcept
{
    const double fadeTarget = step.bandActive ? 1.0 : 0.0;
    const bool idleCapable = idlesPossibly (b, step);
    if (runSteadyBand (b, step, buffers, length, idleCapable))
        return;
    if (runSteadyCellBand (b, step, buffers, length, ctx))
        return;

    // In turn over the whole run: the detector and the audition; the band's own stages; the
    // cells (each cell over the run, the nine still in series per sample); the route decoding,
    // crossfade and fade. The parts share no state within a run, so this gives the per-sample
    // order's result while each part keeps its state in registers.
    double sources[SubBlock::capacity][2];
    double gainAfter[SubBlock::capacity];
    double filtered[SubBlock::capacity][2];
    bool idleAt[SubBlock::capacity];

    // The cells hear the block input (or the sidechain), never what earlier bands made of it.
    if (b.cells.active)
        for (int k = 0; k < length; ++k)
            detectorSource (buffers, k, step.route, ctx.sidechainMode, ctx.sidechainSource, sources[k][0], sources[k][1]);
    if (step.detectorRuns)
        std::copy (detectedGain, detectedGain + length, gainAfter);
    else
        std::fill (gainAfter, gainAfter + length, b.dynamicGainDb);
    if (step.auditioned)
        for (int k = 0; k < length; ++k)
            runAudition (b, step.route, buffers.dry[k], buffers.audition[k]);

    LiveStructure now, old;
    now.load (b, step.route, step.type, false);
    const bool crossfading = b.crossfade < 1.0;
    if (crossfading)
        old.load (b, b.oldRoute, b.oldType, true);

    double fade = b.fade;
    double crossfade = b.crossfade;
    bool idle = b.idle;

    for (int k = 0; k < length; ++k)
    {
        idleAt[k] = idleCapable && (! step.dynamicActive || gainAfter[k] == 0.0);
        if (! idleAt[k])
        {
            idle = false;
            now.filter (buffers.run[k][0], buffers.run[k][1]).store (filtered[k]);
        }
        else
        {
            // Entering idle forgets the band filter, so the next design is taken without a ramp.
            if (! idle)
            {
                now.stages[0].reset();
                now.stages[1].reset();
            }
            idle = true;
        }
    }

    if (b.cells.active)  // never idle then
        runSpectralCells (b.cells, sources, filtered, length, cellDynamicsOf (b, step, ctx));

    for (int k = 0; k < length; ++k)
    {
        const double x0 = buffers.run[k][0];
        const double x1 = buffers.run[k][1];
        double y0 = x0, y1 = x1;
        if (! idleAt[k])
        {
            const SamplePair y = now.decode (x0, x1, SamplePair::load (filtered[k]));
            y0 = y.left();
            y1 = y.right();
        }

        if (crossfade < 1.0)
        {
            double o0 = x0, o1 = x1;
            if (! b.oldIdle)
            {
                const SamplePair o = old.run (x0, x1);
                o0 = o.left();
                o1 = o.right();
            }
            const double p = crossfade;
            crossfade = std::min (p + ctx.crossfadeStep, 1.0);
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

    now.store();
    if (crossfading)
        old.store();
    b.fade = fade;
    b.crossfade = crossfade;
    b.idle = idle;
}

namespace
{
/** All four states of the channel pair are +0.0, bit for bit (−0.0 does not count: the guard
    would turn it into +0.0). */
bool statesArePositiveZero (const SmoothedBiquad* pair) noexcept
{
    std::uint64_t bits[4];
    std::memcpy (&bits[0], &pair[0].s1, 8);
    std::memcpy (&bits[1], &pair[0].s2, 8);
    std::memcpy (&bits[2], &pair[1].s1, 8);
    std::memcpy (&bits[3], &pair[1].s2, 8);
    return (bits[0] | bits[1] | bits[2] | bits[3]) == 0;
}
} // namespace

void guardBandStages (BandState& b, const BandStep& step) noexcept
{
    if (step.detectorRuns)
        guardStagePair (b.detector);
    if (step.auditioned)
        guardStagePair (b.audition);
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
        // Outside a Tilt Shelf the second stage rests on the identity with states of +0, which
        // the guard would leave exactly as they are.
        if (! statesArePositiveZero (b.second))
            guardStagePair (b.second);
    }

    // The old structure is heard only while a crossfade runs; afterwards it waits, unused, to be
    // overwritten by the next structure change.
    if (b.crossfade >= 1.0)
        return;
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
