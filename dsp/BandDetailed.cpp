// The detailed band path: any band over a sub-block with its structure crossfade, fade, idling,
// route coding and cells, its stages held live in registers.

#include "BandPath.h"
#include "BandAudition.h"
#include "BandFastPaths.h"
#include "CellBandControl.h"
#include "OnePole.h"
#include "StagePair.h"

#include <algorithm>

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
} // namespace

void runBandDetailed (BandState& b, const BandSettings&, const BandStep& step, SubBlock& buffers, int length,
                      const BlockContext& ctx, const double* detectedGain, CellUse& cellUse) noexcept
{
    const double fadeTarget = step.bandActive ? 1.0 : 0.0;
    const bool idleCapable = idlesPossibly (b, step);
    if (runSteadyBand (b, step, buffers, length, idleCapable))
        return;
    if (runSteadyCellBand (b, step, buffers, length, ctx, cellUse))
        return;

    // In turn over the whole run: the detector and the audition; the band's own stages; the
    // cells (each cell over the run, the nine still in series per sample); the route decoding,
    // crossfade and fade. The parts share no state within a run, so this gives the per-sample
    // order's result while each part keeps its state in registers.
    double gainAfter[SubBlock::capacity];
    double filtered[SubBlock::capacity][2];
    bool idleAt[SubBlock::capacity];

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
        runCellsOfBand (b, step, buffers, filtered, length, ctx, cellUse);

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
} // namespace qiv
