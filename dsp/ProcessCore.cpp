#include "BandPath.h"
#include "EqEngine.h"
#include "OnePole.h"
#include "PackedBands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qiv
{
namespace
{
BlockContext startBlock (EqEngine& e, bool bypass, bool linearActive) noexcept
{
    BlockContext ctx;
    const double fs = e.sampleRate;
    ctx.sampleRate = fs;
    ctx.sampleSmoothing = onePoleCoefficient (0.005, fs);
    ctx.controlSmoothing = onePoleCoefficient (0.005, fs / controlInterval);
    ctx.crossfadeStep = 1.0 / (0.01 * fs);
    ctx.bypass = bypass;
    ctx.linearActive = linearActive;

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

template <typename Sample>
void readInput (Sample* const* channels, int numChannels, int offset, int length, SubBlock& sb) noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        const Sample* src = channels[c < numChannels ? c : 0] + offset;
        for (int k = 0; k < length; ++k)
        {
            const double x = (double) src[k];
            const double clean = std::isfinite (x) ? x : 0.0;
            sb.dry[k][c] = clean;
            sb.run[k][c] = clean;
        }
    }
}

/** The only place that writes the host buffer: bypass takes the dry signal untested, anything
    else that is not finite in the buffer's own type is written as silence. */
template <typename Sample>
void writeOutput (EqEngine& e, const BlockContext& ctx, Sample* const* channels, int numChannels, int offset, int length,
                  const SubBlock& sb) noexcept
{
    for (int k = 0; k < length; ++k)
    {
        Sample out[2];
        for (int c = 0; c < 2; ++c)
        {
            if (ctx.bypass)
                out[c] = (Sample) sb.dry[k][c];
            else
            {
                const Sample y = (Sample) sb.run[k][c];
                out[c] = std::isfinite (y) ? y : Sample (0);
            }
        }
        channels[0][offset + k] = out[0];
        if (numChannels > 1)
            channels[1][offset + k] = out[1];

        if (ctx.editorShowing)
        {
            AnalyserFrame frame;
            frame.pre[0] = (float) sb.dry[k][0];
            frame.pre[1] = (float) sb.dry[k][1];
            frame.post[0] = (float) out[0];
            frame.post[1] = (float) out[1];
            frame.sc[0] = (float) sb.trace[k][0];
            frame.sc[1] = (float) sb.trace[k][1];
            e.analyser.push (frame);
        }
    }
}

/** A band whose next control steps, with the same settings, would change nothing: its smoothing
    has come to rest, no structure change waits, and no detector moves its design. */
bool isFrozen (const BandState& b, const BandSettings& s, const BandStep& step) noexcept
{
    return b.settled && s.route == b.route && s.type == b.type && s.slope == b.slope && ! step.dynamicActive
           && ! step.spectralActive && ! b.cells.active;
}

/** Faded out and not active: not processed at all. */
bool skipBand (BandState& b, const BandSettings& s) noexcept
{
    if ((s.enabled && ! s.bypass) || b.fade >= 1e-12)
        return false;
    b.fade = 0.0;
    b.envelope = 0.0;
    b.dynamicGainDb = 0.0;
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
        packed.filter (sb.run, length, segmentBegin, packed.size());
        if (planning)
        {
            auto& item = plan.items[plan.count++];
            item.band = -1;
            item.begin = segmentBegin;
            item.end = packed.size();
        }
        segmentBegin = packed.size();
    };

    for (int b = 0; b < numBands; ++b)
    {
        auto& band = e.bands[b];
        const auto& s = settings[(size_t) b];
        if (skipBand (band, s))
            continue;
        auto step = controlBand (band, s, b, controlStep, ctx);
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
        runBandDetailed (band, s, step, sb, length, ctx);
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

/** The bands over a later sub-block, following the plan. */
void replayBands (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                  bool controlStep, bool guardStates, const BlockPlan& plan) noexcept
{
    for (int i = 0; i < plan.count; ++i)
    {
        const auto& item = plan.items[i];
        if (item.band < 0)
        {
            e.packed.filter (sb.run, length, item.begin, item.end);
            continue;
        }

        auto& band = e.bands[item.band];
        const auto& s = settings[(size_t) item.band];
        if (skipBand (band, s))
            continue;
        auto step = item.step;
        if (! item.frozen)
        {
            step = controlBand (band, s, item.band, controlStep, ctx);
            if (step.path == BandStep::passThrough)
                continue;
        }
        runBandDetailed (band, s, step, sb, length, ctx);
        if (guardStates)
            guardBandStages (band, step);
    }
    if (guardStates)
        e.packed.guardStates();
}

template <typename Sample>
void processBlock (EqEngine& e, Sample* const* channels, int numChannels, int numSamples, const BandSnapshot& settings,
                   bool bypass, const SidechainInput* sidechain, bool linearActive) noexcept
{
    if (numChannels < 1 || numSamples < 1)
        return;
    const int nc = std::min (numChannels, 2);

    const auto ctx = startBlock (e, bypass, linearActive);
    e.sidechainPresent.store (sidechain != nullptr && sidechain->present, std::memory_order_relaxed);

    auto& plan = e.plan;
    if (plan.active && ! (plan.lasting && planHolds (plan, settings, ctx)))
    {
        e.packed.writeBack();
        plan.active = false;
    }

    SubBlock sb;
    for (int offset = 0; offset < numSamples;)
    {
        const int length = std::min (numSamples - offset, (int) e.samplesToControl);
        const bool controlStep = e.samplesToControl == controlInterval;
        const bool endsControlPeriod = e.samplesToControl == length;

        std::memset (sb.audition, 0, sizeof (sb.audition));
        std::memset (sb.trace, 0, sizeof (sb.trace));
        readInput (channels, nc, offset, length, sb);

        if (plan.active)
            replayBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod, plan);
        else
            runBands (e, settings, ctx, sb, length, controlStep, endsControlPeriod, plan);

        writeOutput (e, ctx, channels, nc, offset, length, sb);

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
}
} // namespace

void processCore (EqEngine& engine, float* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int, const SidechainInput* sidechain, LinearEngine*, bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, sidechain, linearActive);
}

void processCore (EqEngine& engine, double* const* channels, int numChannels, int numSamples, const BandSnapshot& bands,
                  bool bypass, int, const SidechainInput* sidechain, LinearEngine*, bool linearActive) noexcept
{
    processBlock (engine, channels, numChannels, numSamples, bands, bypass, sidechain, linearActive);
}
} // namespace qiv
