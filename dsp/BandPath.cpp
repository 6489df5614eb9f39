#include "BandPath.h"
#include "FilterDesign.h"
#include "OnePole.h"

#include <algorithm>
#include <cmath>

namespace qiv
{
namespace
{
/** Both channels of one band stage, copied into locals for one sub-block so that the sample
    loop keeps them in registers. The two channels of a band stage always carry the same
    coefficients and ramp; only their states differ. Ticks as SmoothedBiquad::process does. */
struct LiveStage
{
    SamplePair b0, b1, b2, a1, a2;  // coefficients in use
    SamplePair d0, d1, d2, e1, e2;  // ramp steps
    SamplePair s1, s2;
    BiquadCoeffs target;
    int rampLeft = 0;
    bool identity = true;
    bool initialised = false;
    SmoothedBiquad* left = nullptr;
    SmoothedBiquad* right = nullptr;

    void load (SmoothedBiquad& l, SmoothedBiquad& r) noexcept
    {
        left = &l;
        right = &r;
        const auto& c = l.current;
        b0 = SamplePair::splat (c.b0);
        b1 = SamplePair::splat (c.b1);
        b2 = SamplePair::splat (c.b2);
        a1 = SamplePair::splat (c.a1);
        a2 = SamplePair::splat (c.a2);
        d0 = SamplePair::splat (l.step.b0);
        d1 = SamplePair::splat (l.step.b1);
        d2 = SamplePair::splat (l.step.b2);
        e1 = SamplePair::splat (l.step.a1);
        e2 = SamplePair::splat (l.step.a2);
        s1 = SamplePair::of (l.s1, r.s1);
        s2 = SamplePair::of (l.s2, r.s2);
        target = l.target;
        rampLeft = l.rampLeft;
        identity = l.identity;
        initialised = l.initialised;
    }

    void store() const noexcept
    {
        const BiquadCoeffs c { b0.left(), b1.left(), b2.left(), a1.left(), a2.left() };
        for (auto* stage : { left, right })
        {
            stage->current = c;
            stage->rampLeft = rampLeft;
            stage->identity = identity;
            stage->initialised = initialised;
        }
        left->s1 = s1.left();
        right->s1 = s1.right();
        left->s2 = s2.left();
        right->s2 = s2.right();
    }

    void reset() noexcept
    {
        s1 = s2 = SamplePair::splat (0.0);
        rampLeft = 0;
        initialised = false;
    }

    SamplePair tick (SamplePair x) noexcept
    {
        // A channel at rest on the identity would return x; computing it gives x as well.
        if (identity && s1.isZero() && s2.isZero())
            return x;
        if (rampLeft > 0)
        {
            --rampLeft;
            b0 = b0 + d0;
            b1 = b1 + d1;
            b2 = b2 + d2;
            a1 = a1 + e1;
            a2 = a2 + e2;
            if (rampLeft == 0)
            {
                b0 = SamplePair::splat (target.b0);
                b1 = SamplePair::splat (target.b1);
                b2 = SamplePair::splat (target.b2);
                a1 = SamplePair::splat (target.a1);
                a2 = SamplePair::splat (target.a2);
                identity = isIdentity (target);
            }
        }
        const SamplePair y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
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
    SamplePair run (double x0, double x1) noexcept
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

void guardStagePair (SmoothedBiquad* pair) noexcept
{
    pair[0].guardStates();
    pair[1].guardStates();
}
} // namespace

void runBandDetailed (BandState& b, const BandSettings&, const BandStep& step, SubBlock& buffers, int length,
                      const BlockContext& ctx) noexcept
{
    const double fadeTarget = step.bandActive ? 1.0 : 0.0;
    const bool idleCapable = typeCanIdle (step.type) && b.gainDb == 0.0 && ! b.cells.active;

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
        const double x0 = buffers.run[k][0];
        const double x1 = buffers.run[k][1];
        double y0 = x0, y1 = x1;

        const bool idleNow = idleCapable && (! step.dynamicActive || b.dynamicGainDb == 0.0);
        if (! idleNow)
        {
            idle = false;
            const SamplePair y = now.run (x0, x1);
            y0 = y.left();
            y1 = y.right();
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
