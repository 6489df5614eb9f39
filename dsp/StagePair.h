#pragma once

#include "Lanes.h"
#include "SectionLanes.h"
#include "SmoothedBiquad.h"

#if defined(_MSC_VER)
#define QIV_ALWAYS_INLINE __forceinline
#else
#define QIV_ALWAYS_INLINE inline __attribute__ ((always_inline))
#endif

namespace qiv
{
/** SmoothedBiquad::guardStates on both channel stages of a filter, the two channels side by side. */
inline void guardStagePair (SmoothedBiquad* pair) noexcept
{
    auto s1 = SamplePair::of (pair[0].s1, pair[1].s1);
    auto s2 = SamplePair::of (pair[0].s2, pair[1].s2);
    guardStateLanes (s1, s2, SmoothedBiquad::tinyState);
    pair[0].s1 = s1.left();
    pair[1].s1 = s1.right();
    pair[0].s2 = s2.left();
    pair[1].s2 = s2.right();
}

/** The two channel stages of one filter held in registers for a run of consecutive samples:
    load, tick any number of times, store back. Each lane computes exactly what
    SmoothedBiquad::process computes for its stage (a stage at rest on the identity yields its
    input either way). Requires both stages to ramp in step, as they do when they always get the
    same targets; check canRunAsPair first. No per-sample guards. */
struct RegisterStagePair
{
    SamplePair b0, b1, b2, a1, a2;
    SamplePair s1, s2;
    SamplePair d0, d1, d2, e1, e2;  // ramp steps of b0, b1, b2, a1, a2
    int rampLeft = 0;
    bool landed = false;  // a ramp ended during the run: the identity flag is due

    static bool canRunAsPair (const SmoothedBiquad* stages) noexcept { return stages[0].rampLeft == stages[1].rampLeft; }

    RegisterStagePair() = default;  // to be assigned before use
    explicit RegisterStagePair (const SmoothedBiquad* st) noexcept : RegisterStagePair (st[0], st[1]) {}

    RegisterStagePair (const SmoothedBiquad& x, const SmoothedBiquad& y) noexcept
    {
        b0 = SamplePair::of (x.current.b0, y.current.b0);
        b1 = SamplePair::of (x.current.b1, y.current.b1);
        b2 = SamplePair::of (x.current.b2, y.current.b2);
        a1 = SamplePair::of (x.current.a1, y.current.a1);
        a2 = SamplePair::of (x.current.a2, y.current.a2);
        s1 = SamplePair::of (x.s1, y.s1);
        s2 = SamplePair::of (x.s2, y.s2);
        rampLeft = x.rampLeft;
        if (rampLeft > 0)
        {
            d0 = SamplePair::of (x.step.b0, y.step.b0);
            d1 = SamplePair::of (x.step.b1, y.step.b1);
            d2 = SamplePair::of (x.step.b2, y.step.b2);
            e1 = SamplePair::of (x.step.a1, y.step.a1);
            e2 = SamplePair::of (x.step.a2, y.step.a2);
        }
        else
            d0 = d1 = d2 = e1 = e2 = SamplePair::splat (0.0);  // unused until a ramp starts
    }

    QIV_ALWAYS_INLINE SamplePair tick (SamplePair x, const SmoothedBiquad* st) noexcept { return tick (x, st[0], st[1]); }

    /** One sample; a ramp that ends lands on the targets of left and right. */
    QIV_ALWAYS_INLINE SamplePair tick (SamplePair x, const SmoothedBiquad& left, const SmoothedBiquad& right) noexcept
    {
        if (rampLeft > 0)
        {
            stepRamp();
            if (--rampLeft == 0)
                land (left, right);
        }
        return tickFixed (x);
    }

    /** tick for a sample on which a ramp runs and does not end (rampLeft > 1); the caller
        takes the samples off rampLeft afterwards. */
    QIV_ALWAYS_INLINE SamplePair tickRamping (SamplePair x) noexcept
    {
        stepRamp();
        return tickFixed (x);
    }

    /** tick for a sample without a ramp (rampLeft == 0). */
    QIV_ALWAYS_INLINE SamplePair tickFixed (SamplePair x) noexcept
    {
        return tickSectionLanes (b0, b1, b2, a1, a2, x, s1, s2);
    }

    /** Writes states, coefficients and ramp back into the two stages. */
    void store (SmoothedBiquad* st) const noexcept { store (st[0], st[1]); }

    void store (SmoothedBiquad& left, SmoothedBiquad& right) const noexcept
    {
        SmoothedBiquad* st[2] = { &left, &right };
        const SamplePair* coeffs[5] = { &b0, &b1, &b2, &a1, &a2 };
        for (int i = 0; i < 2; ++i)
        {
            double v[5];
            for (int j = 0; j < 5; ++j)
                v[j] = i == 0 ? coeffs[j]->left() : coeffs[j]->right();
            st[i]->current = { v[0], v[1], v[2], v[3], v[4] };
            st[i]->rampLeft = rampLeft;
            if (landed)
                st[i]->identity = isIdentity (st[i]->current);
        }
        left.s1 = s1.left();
        right.s1 = s1.right();
        left.s2 = s2.left();
        right.s2 = s2.right();
    }

private:
    /** The coefficients one ramp step on. */
    QIV_ALWAYS_INLINE void stepRamp() noexcept
    {
        b0 = b0 + d0;
        b1 = b1 + d1;
        b2 = b2 + d2;
        a1 = a1 + e1;
        a2 = a2 + e2;
    }

    void land (const SmoothedBiquad& left, const SmoothedBiquad& right) noexcept
    {
        const auto &x = left.target, &y = right.target;
        b0 = SamplePair::of (x.b0, y.b0);
        b1 = SamplePair::of (x.b1, y.b1);
        b2 = SamplePair::of (x.b2, y.b2);
        a1 = SamplePair::of (x.a1, y.a1);
        a2 = SamplePair::of (x.a2, y.a2);
        landed = true;
    }
};
/** The two channel stages of one filter, ticked together for one sample straight in memory;
    where only one channel rests on the identity, or their ramps are out of step, each channel
    on its own. Each lane computes exactly what SmoothedBiquad::process computes for its stage.
    Like process, no per-sample guards: the caller guards both stages once per control period. */
QIV_ALWAYS_INLINE SamplePair tickStagePair (SmoothedBiquad* stages, SamplePair x) noexcept
{
    auto& a = stages[0];
    auto& b = stages[1];
    const bool aIdle = a.passesThrough(), bIdle = b.passesThrough();
    if (aIdle && bIdle)
        return x;
    // A stage at rest must not tick: its states would take up a non-finite input.
    if (aIdle || bIdle || a.rampLeft != b.rampLeft)
        return SamplePair::of (a.process (x.left()), b.process (x.right()));
    RegisterStagePair pair (a, b);
    const auto y = pair.tick (x, a, b);
    pair.store (a, b);
    return y;
}
} // namespace qiv
