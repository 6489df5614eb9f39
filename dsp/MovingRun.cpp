#include "MovingRun.h"
#include "BlockInput.h"
#include "CellRun.h"
#include "CellUse.h"
#include "DetectorLanes.h"
#include "MovingBands.h"
#include "MovingGains.h"
#include "PackedBands.h"
#include "Sidechain.h"
#include "SubBlockBands.h"

#include <algorithm>

namespace qiv
{
namespace
{
/** A band's control step may rebuild its structure, which takes over the states of its stages. */
bool structureMayChange (const EqEngine& e, const BandSnapshot& settings, const BlockPlan& plan,
                         const bool* gliding) noexcept
{
    for (int i = 0; i < plan.count; ++i)
    {
        const int b = plan.items[i].band;
        if (b < 0 || gliding[i])  // a gliding band's structure was checked when it was taken
            continue;
        const auto& s = settings[(size_t) b];
        const auto& band = e.bands[b];
        if (s.route != band.route || s.type != band.type || s.slope != band.slope)
            return true;
    }
    return false;
}

/** After the first period: the moving bands whose gain alone glides, whose control steps then
    run side by side in the engine's MovingGains. */
void takeGlidingGains (EqEngine& e, const BandSnapshot& settings, const BlockContext& ctx, const BlockPlan& plan,
                       const PlannedSteps& planned, const int* slot, bool* gliding) noexcept
{
    bool taken[numBands] {};
    bool detecting[numBands] {};
    float gainSetting[numBands] {};
    for (int i = 0; i < plan.count; ++i)
    {
        const int b = plan.items[i].band;
        gliding[i] = b >= 0 && slot[i] >= 0 && ! plan.items[i].frozen
                     && glidesGainOnly (e.bands[b], planned.steps[i], settings[(size_t) b], ctx.controlSmoothing);
        if (gliding[i])
        {
            taken[slot[i]] = true;
            detecting[slot[i]] = planned.steps[i].detectorRuns;
            gainSetting[slot[i]] = settings[(size_t) b].gain;
        }
    }
    takeMovingGains (e.movingGains, e.moving, taken, gainSetting, detecting);
}

/** A band that runs its cells in this period: the run takes it as a cell band, or not at all. */
bool runsCells (const EqEngine& e, const BlockPlan& plan, const PlannedSteps& planned, int i) noexcept
{
    const int b = plan.items[i].band;
    return b >= 0 && planned.runs[i] && e.bands[b].cells.active;
}

/** After a period's control: whether every cell band still fits the run, each where it was placed
    in the first period (place[i] >= 0) with its stages landed (landed[i]), and no other band
    running its cells. In the first period the cell bands are placed here, in registers of
    consecutive bands in series order (a packed segment or a moving band between two starts a new
    register), and their start taken and their stages landed. */
bool cellBandsHold (EqEngine& e, const BlockPlan& plan, const PlannedSteps& planned, const BlockContext& ctx,
                    SubBlock& sb, const int* slot, int* place, bool* landed, int period) noexcept
{
    auto& record = e.cellRun;
    if (period == 0)
        startCellRunLayout (record, ctx.cellLaneWidth);
    bool newRow = true;
    for (int i = 0; i < plan.count; ++i)
    {
        const int b = plan.items[i].band;
        if (b < 0 || slot[i] >= 0)
        {
            newRow = true;
            continue;
        }
        const bool cells = runsCells (e, plan, planned, i);
        if (period > 0 && (place[i] >= 0) != cells)
            return false;
        if (! cells)
            continue;
        if (! fitsCellRun (e.bands[b], planned.steps[i], sb.cellUse[b], ctx))
            return false;
        if (period == 0)
        {
            place[i] = placeCellRunBand (record, e.bands[b], newRow);
            if (place[i] < 0)
                return false;
            newRow = false;
            openCellRunPeriod (record, period, place[i]);
            takeCellRunStart (record, place[i]);
            landed[i] = recordCellRunTargets (record, period, place[i], true);
        }
        // From the second period on the peaks land as their targets are set, and the main
        // stage after its control step.
        if (! landed[i] || (period > 0 && sb.cellUse[b].peakRamps.ramp != 0))
            return false;
    }
    return true;
}

/** The cell bands' stages as their control steps left them, the period not being run. */
void unrecordCellBands (EqEngine& e, const BlockPlan& plan, SubBlock& sb, const int* place, int period) noexcept
{
    for (int i = 0; i < plan.count; ++i)
        if (place[i] >= 0)
        {
            const int b = plan.items[i].band;
            unrecordCellRunTargets (e.cellRun, period, place[i]);
            sb.cellUse[b].peakRamps = cellPeakRamps (e.bands[b].cells);
        }
}

/** Records which samples use each cell of every cell band in the period, and guards what the band
    path guards at the period's end besides the stages the run takes. */
void recordCellBands (EqEngine& e, const BlockPlan& plan, const PlannedSteps& planned, SubBlock& sb, const int* place,
                      int period) noexcept
{
    for (int i = 0; i < plan.count; ++i)
    {
        if (place[i] < 0)
            continue;
        const int b = plan.items[i].band;
        auto& band = e.bands[b];
        auto& use = sb.cellUse[b];
        recordCellRunUse (e.cellRun, period, place[i], use);
        band.idle = false;
        guardStagesBesideMain (band, planned.steps[i]);
        if (! use.detectorsGuarded)
            guardCellDetectors (band.cells);
    }
}
} // namespace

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
    int place[BlockPlan::capacity];  // each item's place among the cell bands, or −1
    std::fill (place, place + BlockPlan::capacity, -1);
    // From the second period on, the items whose control steps run in e.movingGains.
    bool gliding[BlockPlan::capacity] {};
    static constexpr bool noneGliding[BlockPlan::capacity] {};
    auto& gains = e.movingGains;
    int periods = 0;
    broken = false;
    CellBandImage& cellImage = e.cellRun.cellImage();
    cellImage.count = 0;  // the cells may have been written since the last run
    for (int p = 0; p * controlInterval < n; ++p)
    {
        const int k0 = p * controlInterval;
        if (p > 0 && structureMayChange (e, settings, plan, gains.active ? gliding : noneGliding))
            break;
        if (p == 1)
            takeGlidingGains (e, settings, ctx, plan, planned, slot, gliding);
        if (ctx.editorShowing)
            std::fill (&sb.trace[0][0], &sb.trace[0][0] + 2 * controlInterval, 0.0);
        updateSidechainFilter (e, sidechain, ctx.controlSmoothing);
        runSidechain (e, sidechain, offset + k0, controlInterval, ctx.sampleSmoothing, dry + k0, sb);
        // Each band checked, and recorded, once every control step of the period is taken (each
        // touches its own band alone). A gliding band's check and record are its lane step's.
        bool holds = true;
        bool recorded[BlockPlan::capacity] {};
        bool landed[BlockPlan::capacity] {};  // a cell band's stages landed in this period
        if (p == 0)
            sec.count = 0;
        auto check = [&] (int i) {
            const int b = plan.items[i].band;
            if (b < 0 || ! holds)
                return;
            if (runsCells (e, plan, planned, i))
            {
                // The cell bands are checked after their cells' control; after the first period
                // their main stages land here (their peaks did as their targets were set).
                if (p > 0 && place[i] >= 0)
                    landed[i] = recordCellRunTargets (e.cellRun, p, place[i], false);
                return;
            }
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
                recorded[i] = true;
            }
        };
        const bool glides = gains.active;
        for (int i = 0; i < plan.count && p > 0; ++i)
            if (place[i] >= 0)
                openCellRunPeriod (e.cellRun, p, place[i]);
        controlPlanned (e, settings, ctx, sb, controlInterval, true, plan, planned,
                        [&] (int i) {
                            if (! glides || ! gliding[i])
                                check (i);
                        },
                        glides ? gliding : nullptr, true, &cellImage);
        // The dynamic ones among the gliding bands left their gains in gains.dynamicGainDb, their
        // detectors being held there too.
        if (glides && holds && smoothMovingGains (gains, ctx.controlSmoothing, ctx.laneWidth))
        {
            stepMovingGains (gains, sec, p, ctx.laneWidth);
            // The gliding bands' detectors, after their control steps as every band's, guarded
            // as the band path guards them.
            alignas (16) double room[controlInterval][2];
            runMovingDetectors (gains.detectors, gains.dynamicGainDb,
                                detectorPairOf (sb, controlInterval, routeStereo, ctx, room), ctx.detectorPowerCoeff,
                                ctx.laneWidth);
        }
        else if (glides)
        {
            // Their gains back in their bands, whose control steps run one by one from here on.
            returnMovingGains (gains, sec);
            bool others[BlockPlan::capacity];
            for (int i = 0; i < plan.count; ++i)
                others[i] = ! gliding[i];
            controlPlanned (e, settings, ctx, sb, controlInterval, true, plan, planned,
                            [&] (int i) {
                                if (gliding[i])
                                    check (i);
                            },
                            others, true);
        }
        for (int i = 0; i < plan.count && p > 0; ++i)
            if (place[i] >= 0 && ! closeCellRunPeriod (e.cellRun, place[i]))
                holds = false;
        holds = holds && cellBandsHold (e, plan, planned, ctx, sb, slot, place, landed, p);
        if (! holds)
        {
            // This period runs as a sub-block: its ramps as they were set.
            for (int i = 0; i < plan.count; ++i)
                if (recorded[i])
                    unrecordMovingBand (sec, slot[i]);
            writeBackCellRunPeaks (e.cellRun);
            unrecordCellBands (e, plan, sb, place, p);
            broken = true;
            break;
        }
        for (int i = 0; i < plan.count; ++i)
            if (plan.items[i].band >= 0 && slot[i] >= 0 && ! (glides && gains.active && gliding[i]))
            {
                auto& band = *sec.band[slot[i]];
                band.idle = false;
                guardStagesBesideMain (band, planned.steps[i]);
            }
        recordCellBands (e, plan, planned, sb, place, p);
        if (ctx.editorShowing)
            std::copy (&sb.trace[0][0], &sb.trace[0][0] + 2 * controlInterval, &trace[k0][0]);
        periods = p + 1;
    }
    if (gains.active)
        returnMovingGains (gains, sec);
    if (periods > 0)
        writeBackCellRunPeaks (e.cellRun);
    if (cellImage.ahead)
        writeBackCellImage (cellImage);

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
            if (place[i] >= 0 && place[i] % CellRunRecord::maxLanes == 0)  // a register's first band: all of it
                runCellRunRegister (e.cellRun, place[i] / CellRunRecord::maxLanes, run, periods);
            if (slot[i] < 0)
            {
                ++i;
                continue;
            }
            // A row of moving bands: bands between them pass everything through.
            const int begin = slot[i];
            int end = begin + 1;
            int j = i + 1;
            for (; j < plan.count && plan.items[j].band >= 0 && place[j] < 0; ++j)
                if (slot[j] >= 0)
                    end = slot[j] + 1;
            filterMovingBands (sec, begin, end, run, done, ctx.laneWidth);
            i = j;
        }
        returnMovingStates (sec);
        returnCellRunStates (e.cellRun);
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

template int runMovingRun (EqEngine&, const BandSnapshot&, const BlockContext&, const OutputContext&,
                           const SidechainInput&, float* const*, int, int, int, double*, SubBlock&, bool&) noexcept;
template int runMovingRun (EqEngine&, const BandSnapshot&, const BlockContext&, const OutputContext&,
                           const SidechainInput&, double* const*, int, int, int, double*, SubBlock&, bool&) noexcept;
} // namespace qiv
