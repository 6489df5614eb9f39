#pragma once

#include "BandPath.h"
#include "BlockPlan.h"
#include "CellBandControl.h"

namespace qiv
{
// The bands over one sub-block (at most one control period, from where the host's block or a
// control step starts it): at a control step with the block's plan made on the way, after it
// following that plan.

/** Faded out and not active: not processed at all. The sample at which a fade-out ends
    depends on where the host's blocks fall, so the band's filters are cleared once when the
    skipping begins: a later return then sounds the same whatever the block sizes were. */
inline bool skipBand (BandState& b, const BandSettings& s) noexcept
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
               bool controlStep, bool guardStates, BlockPlan& plan) noexcept;

/** The plan was made for exactly these settings and this audition and editor state. */
bool planHolds (const BlockPlan& plan, const BandSnapshot& settings, const BlockContext& ctx) noexcept;

/** The control steps of a later sub-block, following the plan: what each item does and whether it runs. */
struct PlannedSteps
{
    BandStep steps[BlockPlan::capacity];
    bool runs[BlockPlan::capacity];
};

/** The first half of a later sub-block, following the plan: every band's control step, each
    followed by afterControl (item index), then every detector and the cells' control. Items with leave[i] set are passed
    over (afterControl still sees them): their control runs elsewhere. guardStates: the sub-block
    ends a control period (the cells' control guards the detectors it ran, controlCellBands).
    cellImage: where the cells' control keeps its registers between calls (controlCellBands). */
template <typename AfterControl>
void controlPlanned (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                     bool controlStep, const BlockPlan& plan, PlannedSteps& planned, AfterControl&& afterControl,
                     const bool* leave = nullptr, bool guardStates = false, CellBandImage* cellImage = nullptr) noexcept
{
    auto& steps = planned.steps;
    auto& runs = planned.runs;
    DetectorJob jobs[numBands];
    int jobCount = 0;
    CellJob cellJobs[numBands];
    int cellJobCount = 0;
    // Every band's control step reads and writes its own band alone, so all first halves, the
    // Bell designs together, then all second halves give what band by band would.
    bool controlled[BlockPlan::capacity];  // not skipped
    bool unfinished[BlockPlan::capacity];  // its control step's second half still to come
    BellDesignBatch& bells = e.designs;
    bells.clear();
    for (int i = 0; i < plan.count; ++i)
    {
        const auto& item = plan.items[i];
        controlled[i] = item.band >= 0 && (leave == nullptr || ! leave[i])
                        && ! skipBand (e.bands[item.band], settings[(size_t) item.band]);
        unfinished[i] = false;
        if (controlled[i] && item.frozen)
            steps[i] = item.step;
        else if (controlled[i])
            unfinished[i] = startControl (e.bands[item.band], settings[(size_t) item.band], item.band, controlStep, ctx,
                                          steps[i], bells);
    }
    designBellBatch (bells, ctx.laneWidth);
    applyBellDesigns (bells);
    for (int i = 0; i < plan.count; ++i)
    {
        const auto& item = plan.items[i];
        if (leave != nullptr && leave[i])
        {
            afterControl (i);
            continue;
        }
        runs[i] = false;
        if (controlled[i])
        {
            auto& band = e.bands[item.band];
            if (unfinished[i])
                finishControl (band, steps[i]);
            runs[i] = item.frozen || steps[i].path != BandStep::passThrough;
            if (runs[i] && steps[i].detectorRuns && jobCount < numBands)
                jobs[jobCount++] = { &band, &steps[i], sb.detectedGain[item.band] };
            if (runs[i] && band.cells.active && cellJobCount < numBands)
                cellJobs[cellJobCount++] = { &band, &steps[i], &sb.cellUse[item.band] };
        }
        afterControl (i);
    }
    runDetectors (jobs, jobCount, sb, length, ctx);
    controlCellBands (cellJobs, cellJobCount, sb, length, ctx, guardStates, cellImage);
}

/** The second half: the bands in series over the sub-block. */
void filterPlanned (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                    bool guardStates, const BlockPlan& plan, const PlannedSteps& planned) noexcept;

/** The bands over a later sub-block, following the plan. */
void replayBands (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, SubBlock& sb, int length,
                  bool controlStep, bool guardStates, const BlockPlan& plan) noexcept;
} // namespace qiv
