#include "SubBlockBands.h"
#include "CellRowBands.h"
#include "PackedBands.h"

namespace qiv
{
namespace
{
/** A band whose next control steps, with the same settings, would change nothing: its smoothing
    has come to rest, no structure change waits, and no detector moves its design. */
bool isFrozen (const BandState& b, const BandSettings& s, const BandStep& step) noexcept
{
    return b.settled && s.route == b.route && s.type == b.type && s.slope == b.slope && ! step.dynamicActive
           && ! step.spectralActive && ! b.cells.active;
}

bool sameBand (const BandSettings& a, const BandSettings& b) noexcept
{
    return a.freq == b.freq && a.gain == b.gain && a.q == b.q && a.threshold == b.threshold && a.range == b.range
           && a.attack == b.attack && a.release == b.release && a.type == b.type && a.route == b.route
           && a.slope == b.slope && a.enabled == b.enabled && a.bypass == b.bypass && a.dynamic == b.dynamic
           && a.spectral == b.spectral;
}
} // namespace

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

    // Every band's control step first, then every detector and every cell band's cells' control,
    // which hear the block input only; then the bands filter in series.
    BandStep steps[numBands];
    bool skipped[numBands];
    DetectorJob jobs[numBands];
    int jobCount = 0;
    CellJob cellJobs[numBands];
    int cellJobCount = 0;
    // Each band's control step touches its own band alone: the first halves, the Bell designs
    // together, then the second halves give what band by band would.
    bool unfinished[numBands];
    BellDesignBatch& bells = e.designs;
    bells.clear();
    for (int b = 0; b < numBands; ++b)
    {
        skipped[b] = skipBand (e.bands[b], settings[(size_t) b]);
        unfinished[b] = ! skipped[b] && startControl (e.bands[b], settings[(size_t) b], b, controlStep, ctx, steps[b], bells);
    }
    designBellBatch (bells, ctx.laneWidth);
    applyBellDesigns (bells);
    for (int b = 0; b < numBands; ++b)
    {
        if (skipped[b])
            continue;
        if (unfinished[b])
            finishControl (e.bands[b], steps[b]);
        if (steps[b].detectorRuns && steps[b].path != BandStep::passThrough)
            jobs[jobCount++] = { &e.bands[b], &steps[b], sb.detectedGain[b] };
        if (e.bands[b].cells.active && steps[b].path != BandStep::passThrough)
            cellJobs[cellJobCount++] = { &e.bands[b], &steps[b], &sb.cellUse[b] };
    }
    runDetectors (jobs, jobCount, sb, length, ctx);
    controlCellBands (cellJobs, cellJobCount, sb, length, ctx, guardStates);

    // A band on the per-sample path waits for the next: two in a row filter side by side when
    // they can (runSteadyPair), the same samples as one after the other.
    int pending = -1;
    auto runPending = [&] {
        if (pending < 0)
            return;
        auto& band = e.bands[pending];
        runBandDetailed (band, settings[(size_t) pending], steps[pending], sb, length, ctx, sb.detectedGain[pending],
                         sb.cellUse[pending]);
        if (guardStates)
            guardBandStages (band, steps[pending]);
        pending = -1;
    };
    // Steady cell bands in a row filter together (CellRowBands.h); the row ends where another
    // band filters, and never holds a band back at the same time as pending does.
    CellRowGathering row;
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

        // The band before, held back, must filter before the packed segment that follows it.
        if (packed.size() != segmentBegin)
        {
            row.filter (sb, length, ctx, guardStates);
            runPending();
        }
        closeSegment();
        step.path = BandStep::detailed;
        steps[b] = step;
        if (joinsCellRow (band, steps[b], sb.cellUse[b], ctx))
        {
            runPending();
            row.add (band, steps[b], sb.cellUse[b]);
        }
        else if (pending >= 0 && runSteadyPair (e.bands[pending], steps[pending], band, steps[b], sb, length))
        {
            if (guardStates)
            {
                guardBandStages (e.bands[pending], steps[pending]);
                guardBandStages (band, steps[b]);
            }
            pending = -1;
        }
        else
        {
            row.filter (sb, length, ctx, guardStates);
            runPending();
            pending = b;
        }
        if (planning)
        {
            plan.items[plan.count++] = { b, 0, 0, frozen, step };
            plan.lasting = plan.lasting && frozen && step.atRest;
        }
    }
    row.filter (sb, length, ctx, guardStates);
    runPending();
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

void filterPlanned (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                    bool guardStates, const BlockPlan& plan, const PlannedSteps& planned) noexcept
{
    const auto& steps = planned.steps;
    const auto& runs = planned.runs;
    CellRowGathering row;  // as in runBands
    for (int i = 0; i < plan.count; ++i)
    {
        const auto& item = plan.items[i];
        if (item.band < 0)
        {
            row.filter (sb, length, ctx, guardStates);
            e.packed.filter (sb.run, length, item.begin, item.end, ctx.laneWidth);
            continue;
        }
        if (! runs[i])
            continue;
        auto& band = e.bands[item.band];
        const auto& s = settings[(size_t) item.band];
        const auto& step = steps[i];
        if (joinsCellRow (band, step, sb.cellUse[item.band], ctx))
        {
            row.add (band, step, sb.cellUse[item.band]);
            continue;
        }
        row.filter (sb, length, ctx, guardStates);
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
        runBandDetailed (band, s, step, sb, length, ctx, sb.detectedGain[item.band], sb.cellUse[item.band]);
        if (guardStates)
            guardBandStages (band, step);
    }
    row.filter (sb, length, ctx, guardStates);
    if (guardStates)
        e.packed.guardStates();
}

void replayBands (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                  bool controlStep, bool guardStates, const BlockPlan& plan) noexcept
{
    PlannedSteps planned;
    controlPlanned (e, settings, ctx, sb, length, controlStep, plan, planned, [] (int) {}, nullptr, guardStates);
    filterPlanned (e, settings, ctx, sb, length, guardStates, plan, planned);
}
} // namespace qiv
