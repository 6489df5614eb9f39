#include "BandPath.h"
#include "Dynamics.h"
#include "EqEngine.h"
#include "Lanes.h"
#include "OnePole.h"
#include "OutputStage.h"
#include "MovingBands.h"
#include "PackedBands.h"
#include "Sidechain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qiv
{
namespace
{
BlockContext startBlock (EqEngine& e, bool bypass, bool linearActive, const SidechainInput& sidechain) noexcept
{
    BlockContext ctx;
    const double fs = e.sampleRate;
    ctx.sampleRate = fs;
    ctx.detectorPowerCoeff = detectorPowerCoefficient (fs);
    ctx.sidechainMode = sidechain.mode;
    ctx.sidechainSource = sidechain.source;
    ctx.sampleSmoothing = onePoleCoefficient (0.005, fs);
    ctx.controlSmoothing = onePoleCoefficient (0.005, fs / controlInterval);
    ctx.crossfadeStep = 1.0 / (0.01 * fs);
    ctx.bypass = bypass;
    ctx.linearActive = linearActive;
    ctx.laneWidth = e.laneWidth;

    ctx.selectedBand = std::clamp (e.selectedBand.load (std::memory_order_relaxed), 0, numBands - 1);
    ctx.editorShowing = e.editorShowing.load (std::memory_order_relaxed);

    // While the button is held the raw band is heard; afterwards the last one keeps sounding
    // while its mix fades, or the selected band when the editor shows.
    const int raw = e.auditionBand.load (std::memory_order_relaxed);
    ctx.rawAuditionBand = raw;
    if (raw >= 0)
    {
        ctx.auditionBand = raw;
        if (raw < numBands)
            e.lastAuditionBand = raw;
    }
    else
        ctx.auditionBand = ctx.editorShowing ? ctx.selectedBand : e.lastAuditionBand;
    return ctx;
}

/** A setting that is not a number acts as its default. */
float orDefault (float value, float fallback) noexcept { return value == value ? value : fallback; }

/** The per-band values of the gain computer, recomputed in a block whose settings changed. */
void prepareDynamics (EqEngine& e, const BandSnapshot& settings) noexcept
{
    const BandSettings defaults;
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        const auto& s = settings[(size_t) b];
        // A NaN setting never compares equal, so it is simply recomputed every block.
        if (band.dynamicsRate == e.sampleRate && band.dynamicsThreshold == s.threshold && band.dynamicsRange == s.range
            && band.dynamicsAttack == s.attack && band.dynamicsRelease == s.release)
            continue;
        const float threshold = orDefault (s.threshold, defaults.threshold);
        band.thresholdDb = threshold;
        band.rangeDb = clampDesignGain (orDefault (s.range, defaults.range));
        band.thresholdPower = thresholdPowerOf (threshold);
        band.attackCoeff = attackCoefficient (orDefault (s.attack, defaults.attack), e.sampleRate);
        band.releaseCoeff = releaseCoefficient (orDefault (s.release, defaults.release), e.sampleRate);
        band.dynamicsThreshold = s.threshold;
        band.dynamicsRange = s.range;
        band.dynamicsAttack = s.attack;
        band.dynamicsRelease = s.release;
        band.dynamicsRate = e.sampleRate;
    }
}

/** The block input as doubles, both channels of a sample side by side and without branches.
    A non-finite sample is replaced by silence and does not count towards the peak either (an
    infinite peak would leave the editor's eased meter NaN for good): |x| <= the largest double
    fails for NaN and infinity alike. */
template <typename Sample>
void readInput (Sample* const* channels, int numChannels, int offset, int length, double (*dry)[2], double (*run)[2],
                double* peak) noexcept
{
    const Sample* left = channels[0] + offset;
    const Sample* right = channels[numChannels > 1 ? 1 : 0] + offset;
    const SamplePair signBit = SamplePair::splat (-0.0);
    const SamplePair largest = SamplePair::splat (std::numeric_limits<double>::max());
    SamplePair peaks = SamplePair::of (peak[0], peak[1]);
    for (int k = 0; k < length; ++k)
    {
        const SamplePair x = SamplePair::of ((double) left[k], (double) right[k]);
        const SamplePair magnitude = andNot (signBit, x);
        const SamplePair finite = lessOrEqual (magnitude, largest);
        peaks = max (peaks, finite & magnitude);
        const SamplePair clean = finite & x;
        clean.store (dry[k]);
        clean.store (run[k]);
    }
    peak[0] = peaks.left();
    peak[1] = peaks.right();
}

/** Written once per block, every element for every band, enabled or not. */
void writeMeters (EqEngine& e, const BandSnapshot& settings, bool bypass, const double* peak) noexcept
{
    auto& m = e.meters;
    m.inputPeak[0].store (meterPeak (peak[0]), std::memory_order_relaxed);
    m.inputPeak[1].store (meterPeak (peak[1]), std::memory_order_relaxed);
    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        // Cells that are not running keep their gains: once written, their meters stay right.
        if (band.cells.active || ! band.cellMetersCurrent)
        {
            for (int k = 0; k < numCells; ++k)
                m.cellGainDb[b][k].store ((float) band.cells.cell[k].gainDb, std::memory_order_relaxed);
            band.cellMetersCurrent = ! band.cells.active;
        }
        const double live = settings[(size_t) b].spectral ? band.cells.gainSumDb : band.dynamicGainDb;
        m.bandGainDb[b].store (bypass ? 0.0f : (float) (live * band.fade), std::memory_order_relaxed);
        // A silent detector reads −120 dB without a logarithm; that is 10·log10 of the 1e-12 floor.
        const double level = band.envelope > 1e-12 ? 10.0 * std::log10 (band.envelope) : -120.0;
        m.detectorDb[b].store ((float) level, std::memory_order_relaxed);
    }
}

/** A band whose next control steps, with the same settings, would change nothing: its smoothing
    has come to rest, no structure change waits, and no detector moves its design. */
bool isFrozen (const BandState& b, const BandSettings& s, const BandStep& step) noexcept
{
    return b.settled && s.route == b.route && s.type == b.type && s.slope == b.slope && ! step.dynamicActive
           && ! step.spectralActive && ! b.cells.active;
}

/** Faded out and not active: not processed at all. The sample at which a fade-out ends
    depends on where the host's blocks fall, so the band's filters are cleared once when the
    skipping begins: a later return then sounds the same whatever the block sizes were. */
bool skipBand (BandState& b, const BandSettings& s) noexcept
{
    if ((s.enabled && ! s.bypass) || b.fade >= 1e-12)
    {
        b.skipped = false;
        return false;
    }
    b.fade = 0.0;
    b.envelope = 0.0;
    b.dynamicGainDb = 0.0;
    if (! b.skipped)
    {
        b.resetStages();
        b.skipped = true;
    }
    return true;
}

/** The 32 bands in series over one sub-block, each with its control step. At a control step it
    also writes the plan for the rest of the block, and the packed list keeps its states. */
void runBands (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
               bool controlStep, bool guardStates, BlockPlan& plan) noexcept
{
    auto& packed = e.packed;
    const bool planning = controlStep;
    plan.count = 0;
    plan.lasting = true;
    int segmentBegin = 0;

    // Bands act in series: the packed bands before a per-sample band must have filtered first.
    auto closeSegment = [&] {
        if (packed.size() == segmentBegin)
            return;
        packed.filter (sb.run, length, segmentBegin, packed.size(), ctx.laneWidth);
        if (planning)
        {
            auto& item = plan.items[plan.count++];
            item.band = -1;
            item.begin = segmentBegin;
            item.end = packed.size();
        }
        segmentBegin = packed.size();
    };

    // Every band's control step first, then every detector, which hears the block input only;
    // then the bands filter in series.
    BandStep steps[numBands];
    bool skipped[numBands];
    DetectorJob jobs[numBands];
    int jobCount = 0;
    for (int b = 0; b < numBands; ++b)
    {
        skipped[b] = skipBand (e.bands[b], settings[(size_t) b]);
        if (skipped[b])
            continue;
        controlBand (e.bands[b], settings[(size_t) b], b, controlStep, ctx, steps[b]);
        if (steps[b].detectorRuns && steps[b].path != BandStep::passThrough)
            jobs[jobCount++] = { &e.bands[b], &steps[b], sb.detectedGain[b] };
    }
    runDetectors (jobs, jobCount, sb, length, ctx);

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        const auto& s = settings[(size_t) b];
        if (skipped[b])
            continue;
        auto step = steps[b];
        const bool frozen = planning && isFrozen (band, s, step);

        if (step.path == BandStep::passThrough)
        {
            if (planning && ! frozen)
            {
                plan.items[plan.count++] = { b, 0, 0, false, step };
                plan.lasting = false;
            }
            continue;
        }
        // A static band that may still change runs the per-sample path, which sounds the same.
        if (step.path == BandStep::packed && (frozen || ! planning) && packed.add (band, step.route, step.type))
            continue;

        closeSegment();
        step.path = BandStep::detailed;
        runBandDetailed (band, s, step, sb, length, ctx, sb.detectedGain[b]);
        if (guardStates)
            guardBandStages (band, step);
        if (planning)
        {
            plan.items[plan.count++] = { b, 0, 0, frozen, step };
            plan.lasting = plan.lasting && frozen && step.atRest;
        }
    }
    closeSegment();

    if (guardStates)
        packed.guardStates();
    if (! planning)
        packed.writeBack();
    plan.active = planning;
    if (planning)
    {
        plan.settings = settings;
        plan.auditionBand = ctx.auditionBand;
        plan.selectedBand = ctx.selectedBand;
        plan.editorShowing = ctx.editorShowing;
        plan.linearActive = ctx.linearActive;
    }
}

bool sameBand (const BandSettings& a, const BandSettings& b) noexcept
{
    return a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.threshold == b.threshold && a.range == b.range
           && a.attack == b.attack && a.release == b.release && a.type == b.type && a.route == b.route
           && a.slope == b.slope && a.enabled == b.enabled && a.bypass == b.bypass && a.dynamic == b.dynamic
           && a.spectral == b.spectral;
}

/** The plan was made for exactly these settings and this audition and editor state. */
bool planHolds (const BlockPlan& plan, const BandSnapshot& settings, const BlockContext& ctx) noexcept
{
    if (plan.auditionBand != ctx.auditionBand || plan.selectedBand != ctx.selectedBand
        || plan.editorShowing != ctx.editorShowing || plan.linearActive != ctx.linearActive)
        return false;
    for (size_t b = 0; b < settings.size(); ++b)
        if (! sameBand (plan.settings[b], settings[b]))
            return false;
    return true;
}

/** The control steps of a later sub-block, following the plan: what each item does and whether it runs. */
struct PlannedSteps
{
    BandStep steps[BlockPlan::capacity];
    bool runs[BlockPlan::capacity];
};

/** The first half of a later sub-block, following the plan: every band's control step, each
    followed by afterControl (item index), then every detector. */
template <typename AfterControl>
void controlPlanned (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                     bool controlStep, const BlockPlan& plan, PlannedSteps& planned, AfterControl&& afterControl) noexcept
{
    auto& steps = planned.steps;
    auto& runs = planned.runs;
    DetectorJob jobs[numBands];
    int jobCount = 0;
    for (int i = 0; i < plan.count; ++i)
    {
        const auto& item = plan.items[i];
        runs[i] = false;
        if (item.band >= 0)
        {
            auto& band = e.bands[item.band];
            const auto& s = settings[(size_t) item.band];
            if (! skipBand (band, s))
            {
                if (item.frozen)
                    steps[i] = item.step;
                else
                    controlBand (band, s, item.band, controlStep, ctx, steps[i]);
                runs[i] = item.frozen || steps[i].path != BandStep::passThrough;
                if (runs[i] && steps[i].detectorRuns && jobCount < numBands)
                    jobs[jobCount++] = { &band, &steps[i], sb.detectedGain[item.band] };
            }
        }
        afterControl (i);
    }
    runDetectors (jobs, jobCount, sb, length, ctx);
}

/** The second half: the bands in series over the sub-block. */
void filterPlanned (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                    bool guardStates, const BlockPlan& plan, const PlannedSteps& planned) noexcept
{
    const auto& steps = planned.steps;
    const auto& runs = planned.runs;
    for (int i = 0; i < plan.count; ++i)
    {
        const auto& item = plan.items[i];
        if (item.band < 0)
        {
            e.packed.filter (sb.run, length, item.begin, item.end, ctx.laneWidth);
            continue;
        }
        if (! runs[i])
            continue;
        auto& band = e.bands[item.band];
        const auto& s = settings[(size_t) item.band];
        const auto& step = steps[i];
        // Two moving bands in a row filter side by side when they can.
        const int j = i + 1;
        if (j < plan.count && plan.items[j].band >= 0 && runs[j]
            && runSteadyPair (band, step, e.bands[plan.items[j].band], steps[j], sb, length))
        {
            if (guardStates)
            {
                guardBandStages (band, step);
                guardBandStages (e.bands[plan.items[j].band], steps[j]);
            }
            ++i;
            continue;
        }
        runBandDetailed (band, s, step, sb, length, ctx, sb.detectedGain[item.band]);
        if (guardStates)
            guardBandStages (band, step);
    }
    if (guardStates)
        e.packed.guardStates();
}

/** The bands over a later sub-block, following the plan. */
void replayBands (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                  bool controlStep, bool guardStates, const BlockPlan& plan) noexcept
{
    PlannedSteps planned;
    controlPlanned (e, settings, ctx, sb, length, controlStep, plan, planned, [] (int) {});
    filterPlanned (e, settings, ctx, sb, length, guardStates, plan, planned);
}

/** Every item of the plan is a packed segment: no band needs a control step or a detector, and
    nothing per sample depends on where the control steps fall except the state guards. */
bool packedOnly (const BlockPlan& plan) noexcept
{
    for (int i = 0; i < plan.count; ++i)
        if (plan.items[i].band >= 0)
            return false;
    return true;
}

/** Samples the packed-only pass takes at once: the wavefront fills and drains once per run. */
constexpr int packedRunLength = 512;

/** The rest of a block under a packed-only plan, in runs of many control periods: the input, the
    sidechain's control steps and samples period by period as in the sub-blocks (no detector hears
    them, but their filters and blend move on unless they rest), every packed section over the
    whole run with its states guarded at each period's end, then the output stage. The same
    samples and states as sub-block by sub-block; no band computes an audition or a trace signal. */
template <typename Sample>
void runPackedOnly (EqEngine& e, const BlockContext& ctx, const OutputContext& out, const SidechainInput& sidechain,
                    Sample* const* channels, int nc, int offset, int length, double* peak, SubBlock& sb) noexcept
{
    alignas (32) double dry[packedRunLength][2];
    alignas (32) double run[packedRunLength][2];
    static const double silence[packedRunLength][2] {};
    const auto& plan = e.plan;
    for (int done = 0; done < length;)
    {
        const int n = std::min (length - done, packedRunLength);
        const int at = offset + done;
        readInput (channels, nc, at, n, dry, run, peak);

        const GuardGrid guard { e.samplesToControl - 1 };
        for (int k = 0; k < n;)
        {
            const int piece = std::min (n - k, (int) e.samplesToControl);
            if (e.samplesToControl == controlInterval)
                updateSidechainFilter (e, sidechain, ctx.controlSmoothing);
            if (! sidechainAtRest (e, sidechain, ctx.sampleSmoothing))
                runSidechain (e, sidechain, at + k, piece, ctx.sampleSmoothing, dry + k, sb);
            e.samplesToControl -= piece;
            if (e.samplesToControl == 0)
                e.samplesToControl = controlInterval;
            k += piece;
        }

        for (int i = 0; i < plan.count; ++i)
            e.packed.filter (run, n, plan.items[i].begin, plan.items[i].end, ctx.laneWidth, guard);

        runOutputStage (e, ctx, out, channels, nc, at, n, OutputSignals { dry, run, silence, silence });
        done += n;
    }
}

/** Samples a moving run needs at least to pay for its set-up: shorter stretches run sub-block
    by sub-block (the same samples). */
constexpr int minimumMovingRun = 6 * controlInterval;

/** A band's control step may rebuild its structure, which takes over the states of its stages. */
bool structureMayChange (const EqEngine& e, const BandSnapshot& settings, const BlockPlan& plan) noexcept
{
    for (int i = 0; i < plan.count; ++i)
    {
        const int b = plan.items[i].band;
        if (b < 0)
            continue;
        const auto& s = settings[(size_t) b];
        const auto& band = e.bands[b];
        if (s.route != band.route || s.type != band.type || s.slope != band.slope)
            return true;
    }
    return false;
}

/** A plan with moving bands, over whole control periods from a control step, in two passes. The
    control pass takes every period's control work in turn (sidechain, control steps, detectors,
    guards of the detectors' stages) and records what each moving band's main stage does; the
    audio pass then runs the bands in series, each packed segment and each row of moving bands
    over all the run's samples, and the output stage once. The detectors hear the block input or
    the sidechain only, and a moving band's control reads nothing of its stages but their
    coefficients and ramp, which the record leaves as the audio will: so the same samples and
    states as sub-block by sub-block. Every item must do in each period what it did in the first
    (a moving band stays one, any other band neither filters nor resets); a period that breaks
    this ends the run: the periods before it are finished, and it runs as a sub-block with the
    steps already taken (broken is then set). Returns the samples done. */
template <typename Sample>
int runMovingRun (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, const OutputContext& out,
                  const SidechainInput& sidechain, Sample* const* channels, int nc, int offset, int length,
                  double* peak, SubBlock& sb, bool& broken) noexcept
{
    constexpr int runLength = MovingSections::runLength;
    alignas (32) double dry[runLength][2];
    alignas (32) double run[runLength][2];
    alignas (32) double trace[runLength][2];
    static const double silence[runLength][2] {};
    const auto& plan = e.plan;
    auto& sec = e.moving;
    const int n = std::min (length, runLength) / controlInterval * controlInterval;
    readInput (channels, nc, offset, n, dry, run, peak);

    PlannedSteps planned;
    int slot[BlockPlan::capacity];  // each item's moving slot, or −1
    std::fill (slot, slot + BlockPlan::capacity, -1);
    int periods = 0;
    broken = false;
    for (int p = 0; p * controlInterval < n; ++p)
    {
        const int k0 = p * controlInterval;
        if (p > 0 && structureMayChange (e, settings, plan))
            break;
        if (ctx.editorShowing)
            std::fill (&sb.trace[0][0], &sb.trace[0][0] + 2 * controlInterval, 0.0);
        updateSidechainFilter (e, sidechain, ctx.controlSmoothing);
        runSidechain (e, sidechain, offset + k0, controlInterval, ctx.sampleSmoothing, dry + k0, sb);
        // Each band checked, and recorded while its state is at hand, right after its control step.
        bool holds = true;
        int recorded = 0;
        if (p == 0)
            sec.count = 0;
        controlPlanned (e, settings, ctx, sb, controlInterval, true, plan, planned, [&] (int i) {
            const int b = plan.items[i].band;
            if (b < 0 || ! holds)
                return;
            auto& band = e.bands[b];
            const bool moving = planned.runs[i] && fitsMovingRun (band, planned.steps[i]);
            if (p == 0)
            {
                slot[i] = moving && channelsAlike (band) ? sec.count : -1;
                if (slot[i] >= 0)
                {
                    sec.band[sec.count] = &band;
                    takeMovingState (sec, sec.count++);
                }
                holds = slot[i] >= 0 || ! planned.runs[i];
            }
            else
                holds = moving == (slot[i] >= 0) && planned.runs[i] == moving;
            if (holds && slot[i] >= 0)
            {
                recordMovingBand (sec, p, slot[i]);
                ++recorded;
            }
        });
        if (! holds)
        {
            // This period runs as a sub-block: its ramps as they were set.
            for (int i = 0; i < plan.count && recorded > 0; ++i)
                if (plan.items[i].band >= 0 && slot[i] >= 0)
                {
                    unrecordMovingBand (sec, slot[i]);
                    --recorded;
                }
            broken = true;
            break;
        }
        for (int i = 0; i < plan.count; ++i)
            if (plan.items[i].band >= 0 && slot[i] >= 0)
            {
                auto& band = *sec.band[slot[i]];
                band.idle = false;
                guardStagesBesideMain (band, planned.steps[i]);
            }
        if (ctx.editorShowing)
            std::copy (&sb.trace[0][0], &sb.trace[0][0] + 2 * controlInterval, &trace[k0][0]);
        periods = p + 1;
    }

    int done = periods * controlInterval;
    if (done > 0)
    {
        for (int i = 0; i < plan.count;)
        {
            const auto& item = plan.items[i];
            if (item.band < 0)
            {
                e.packed.filter (run, done, item.begin, item.end, ctx.laneWidth, GuardGrid { controlInterval - 1 });
                ++i;
                continue;
            }
            if (slot[i] < 0)
            {
                ++i;
                continue;
            }
            // A row of moving bands: bands between them pass everything through.
            const int begin = slot[i];
            int end = begin + 1;
            int j = i + 1;
            for (; j < plan.count && plan.items[j].band >= 0; ++j)
                if (slot[j] >= 0)
                    end = slot[j] + 1;
            filterMovingBands (sec, begin, end, run, done, ctx.laneWidth);
            i = j;
        }
        returnMovingStates (sec);
        runOutputStage (e, ctx, out, channels, nc, offset, done,
                        OutputSignals { dry, run, silence, ctx.editorShowing ? trace : silence });
    }

    if (broken)
    {
        // This period's control step may have cleared a moving band's stages (on entering idle
        // or being skipped; the control pass keeps a moving band neither), before the states
        // the audio pass has just returned.
        for (int i = 0; i < sec.count && done > 0; ++i)
            if (sec.band[i]->idle || sec.band[i]->skipped)
                for (auto& stage : sec.band[i]->main)
                    stage.s1 = stage.s2 = 0.0;
        std::copy (&dry[done][0], &dry[done][0] + 2 * controlInterval, &sb.dry[0][0]);
        std::copy (&run[done][0], &run[done][0] + 2 * controlInterval, &sb.run[0][0]);
        std::fill (&sb.audition[0][0], &sb.audition[0][0] + 2 * controlInterval, 0.0);
        filterPlanned (e, settings, ctx, sb, controlInterval, true, plan, planned);
        runOutputStage (e, ctx, out, channels, nc, offset + done, controlInterval,
                        OutputSignals { sb.dry, sb.run, sb.audition, sb.trace });
        done += controlInterval;
    }
    return done;
}

template <typename Sample>
void processBlock (EqEngine& e, Sample* const* channels, int numChannels, int numSamples, const BandSnapshot& settings,
                   bool bypass, int character, const SidechainInput* sidechainRecord, LinearEngine* linear,
                   bool linearActive) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    const int nc = std::min (numChannels, 2);

    const SidechainInput noSidechain;
    const auto& sidechain = sidechainRecord != nullptr ? *sidechainRecord : noSidechain;
    const auto ctx = startBlock (e, bypass, linearActive, sidechain);
    e.sidechainPresent.store (sidechain.present, std::memory_order_relaxed);
    prepareDynamics (e, settings);

    OutputContext out;
    out.smoothing = onePoleCoefficient (0.008, ctx.sampleRate);
    out.character = characterTargets (character);
    out.linear = linear;
    {
        const int held = ctx.rawAuditionBand;
        const bool exists = held >= 0 && ctx.auditionBand < numBands;
        out.auditionAllowed = exists && settings[(size_t) ctx.auditionBand].enabled
                              && ! settings[(size_t) ctx.auditionBand].bypass && ! bypass;
    }
    double peak[2] = { 0.0, 0.0 };

    auto& plan = e.plan;
    if (plan.active && ! (plan.lasting && planHolds (plan, settings, ctx)))
    {
        e.packed.writeBack();
        plan.active = false;
    }

    SubBlock sb;
    bool movingBroken = false;
    for (int offset = 0; offset < numSamples;)
    {
        if (plan.active && packedOnly (plan))
        {
            runPackedOnly (e, ctx, out, sidechain, channels, nc, offset, numSamples - offset, peak, sb);
            break;
        }
        if (plan.active && ! movingBroken && e.samplesToControl == controlInterval
            && numSamples - offset >= minimumMovingRun)
        {
            offset += runMovingRun (e, settings, ctx, out, sidechain, channels, nc, offset, numSamples - offset, peak,
                                    sb, movingBroken);
            continue;
        }
        const int length = std::min (numSamples - offset, (int) e.samplesToControl);
        const bool controlStep = e.samplesToControl == controlInterval;
        const bool endsControlPeriod = e.samplesToControl == length;

        std::fill (&sb.audition[0][0], &sb.audition[0][0] + 2 * length, 0.0);
        if (ctx.editorShowing)
            std::fill (&sb.trace[0][0], &sb.trace[0][0] + 2 * length, 0.0);
        readInput (channels, nc, offset, length, sb.dry, sb.run, peak);

        if (controlStep)
            updateSidechainFilter (e, sidechain, ctx.controlSmoothing);
        runSidechain (e, sidechain, offset, length, ctx.sampleSmoothing, sb.dry, sb);

        if (plan.active)
            replayBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod, plan);
        else
            runBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod, plan);

        runOutputStage (e, ctx, out, channels, nc, offset, length, OutputSignals { sb.dry, sb.run, sb.audition, sb.trace });

        e.samplesToControl -= length;
        if (e.samplesToControl == 0)
            e.samplesToControl = controlInterval;
        offset += length;
    }

    // The audition signal stays computed until its mix has faded out.
    if (ctx.rawAuditionBand < 0 && e.auditionMix < 1e-7)
    {
        e.auditionMix = 0.0;
        e.lastAuditionBand = -1;
    }
    writeMeters (e, settings, bypass, peak);
}
} // namespace

void processCore (EqEngine& engine, float* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int character, const SidechainInput* sidechain, LinearEngine* linear,
                  bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, character, sidechain, linear, linearActive);
}

void processCore (EqEngine& engine, double* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int character, const SidechainInput* sidechain, LinearEngine* linear,
                  bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, character, sidechain, linear, linearActive);
}
} // namespace qiv
