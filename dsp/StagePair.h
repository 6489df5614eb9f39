#pragma once

#include "Lanes.h"
#include "SmoothedBiquad.h"

#if defined(_MSC_VER)
#define QIV_ALWAYS_INLINE __forceinline
#else
#define QIV_ALWAYS_INLINE inline __attribute__ ((always_inline))
#endif

namespace qiv
{
/** The two channel stages of one filter, ticked together in one register. Both always get the
    same targets, resets and ticks, so their coefficients and ramps agree; each lane computes
    exactly what SmoothedBiquad::process computes for its stage. Like process, no per-sample
    guards: the caller guards both stages once per control period. */
QIV_ALWAYS_INLINE SamplePair tickStagePair (SmoothedBiquad* stages, SamplePair x) noexcept
{
    auto& a = stages[0];
    auto& b = stages[1];
    const bool aIdle = a.passesThrough(), bIdle = b.passesThrough();
    if (aIdle && bIdle)
        return x;
    if (aIdle || bIdle || a.rampLeft != b.rampLeft)
        return SamplePair::of (a.process (x.left()), b.process (x.right()));

    if (a.rampLeft > 0)
    {
        for (auto* s : { &a, &b })
        {
            --s->rampLeft;
            s->current.b0 += s->step.b0;
            s->current.b1 += s->step.b1;
            s->current.b2 += s->step.b2;
            s->current.a1 += s->step.a1;
            s->current.a2 += s->step.a2;
            if (s->rampLeft == 0)
            {
                s->current = s->target;
                s->identity = isIdentity (s->current);
            }
        }
    }
    const auto& ca = a.current;
    const auto& cb = b.current;
    const auto b0 = SamplePair::of (ca.b0, cb.b0), b1 = SamplePair::of (ca.b1, cb.b1), b2 = SamplePair::of (ca.b2, cb.b2);
    const auto a1 = SamplePair::of (ca.a1, cb.a1), a2 = SamplePair::of (ca.a2, cb.a2);
    const auto s1 = SamplePair::of (a.s1, b.s1), s2 = SamplePair::of (a.s2, b.s2);

    const auto y = b0 * x + s1;
    const auto n1 = (b1 * x - a1 * y) + s2;
    const auto n2 = b2 * x - a2 * y;
    a.s1 = n1.left();
    b.s1 = n1.right();
    a.s2 = n2.left();
    b.s2 = n2.right();
    return y;
}

inline void guardStagePairStates (SmoothedBiquad* stages) noexcept
{
    stages[0].guardStates();
    stages[1].guardStates();
}
} // namespace qiv

namespace qiv
{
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

    explicit RegisterStagePair (const SmoothedBiquad* st) noexcept
    {
        const auto &x = st[0], &y = st[1];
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

    QIV_ALWAYS_INLINE SamplePair tick (SamplePair x, const SmoothedBiquad* st) noexcept
    {
        if (rampLeft > 0)
        {
            b0 = b0 + d0;
            b1 = b1 + d1;
            b2 = b2 + d2;
            a1 = a1 + e1;
            a2 = a2 + e2;
            if (--rampLeft == 0)
                land (st);
        }
        const auto y = b0 * x + s1;
        s1 = (b1 * x - a1 * y) + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** tick for a sample on which a ramp runs and does not end (rampLeft > 1); the caller
        takes the samples off rampLeft afterwards. */
    QIV_ALWAYS_INLINE SamplePair tickRamping (SamplePair x) noexcept
    {
        b0 = b0 + d0;
        b1 = b1 + d1;
        b2 = b2 + d2;
        a1 = a1 + e1;
        a2 = a2 + e2;
        return tickFixed (x);
    }

    /** tick for a sample without a ramp (rampLeft == 0). */
    QIV_ALWAYS_INLINE SamplePair tickFixed (SamplePair x) noexcept
    {
        const auto y = b0 * x + s1;
        s1 = (b1 * x - a1 * y) + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** Writes states, coefficients and ramp back into the two stages. */
    void store (SmoothedBiquad* st) const noexcept
    {
        const SamplePair* coeffs[5] = { &b0, &b1, &b2, &a1, &a2 };
        for (int i = 0; i < 2; ++i)
        {
            double v[5];
            for (int j = 0; j < 5; ++j)
                v[j] = i == 0 ? coeffs[j]->left() : coeffs[j]->right();
            st[i].current = { v[0], v[1], v[2], v[3], v[4] };
            st[i].rampLeft = rampLeft;
            if (landed)
                st[i].identity = isIdentity (st[i].current);
        }
        st[0].s1 = s1.left();
        st[1].s1 = s1.right();
        st[0].s2 = s2.left();
        st[1].s2 = s2.right();
    }

private:
    void land (const SmoothedBiquad* st) noexcept
    {
        const auto &x = st[0].target, &y = st[1].target;
        b0 = SamplePair::of (x.b0, y.b0);
        b1 = SamplePair::of (x.b1, y.b1);
        b2 = SamplePair::of (x.b2, y.b2);
        a1 = SamplePair::of (x.a1, y.a1);
        a2 = SamplePair::of (x.a2, y.a2);
        landed = true;
    }
};
} // namespace qiv
