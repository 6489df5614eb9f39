#include "PackedBands.h"
#include "FilterDesign.h"

#include <cmath>

namespace qiv
{
namespace
{

/** Per channel: a state that is not finite clears both states, a tiny one becomes 0. */
void guardPair (SamplePair& s1, SamplePair& s2) noexcept { guardStateLanes (s1, s2, SmoothedBiquad::tinyState); }
} // namespace

bool PackedBands::add (BandState& b, int route, int type) noexcept
{
    SmoothedBiquad* stages[CutCascade::maxSections][2];
    int n = 0;
    auto consider = [&] (SmoothedBiquad& left, SmoothedBiquad& right) {
        if (! left.passesThrough() || ! right.passesThrough())
        {
            stages[n][0] = &left;
            stages[n][1] = &right;
            ++n;
        }
    };
    if (type == typeLowCut || type == typeHighCut)
    {
        for (int j = 0; j < b.sectionCount && j < CutCascade::maxSections; ++j)
            consider (b.cut[0][j], b.cut[1][j]);
    }
    else
    {
        consider (b.main[0], b.main[1]);
        consider (b.second[0], b.second[1]);
    }

    if (n == 0)
        return true;
    if (count + n > capacity)
        return false;

    for (int i = 0; i < n; ++i)
    {
        auto& sec = sections[count + i];
        const auto& c = stages[i][0]->current;  // both channels carry the same coefficients
        sec.b0 = SamplePair::splat (c.b0);
        sec.b1 = SamplePair::splat (c.b1);
        sec.b2 = SamplePair::splat (c.b2);
        sec.a1 = SamplePair::splat (c.a1);
        sec.a2 = SamplePair::splat (c.a2);
        sec.s1 = SamplePair::of (stages[i][0]->s1, stages[i][1]->s1);
        sec.s2 = SamplePair::of (stages[i][0]->s2, stages[i][1]->s2);
        sec.left = stages[i][0];
        sec.right = stages[i][1];
        sec.flags = 0;
    }
    if (route == routeMid || route == routeSide)
    {
        const bool mid = route == routeMid;
        sections[count].flags |= mid ? encodeMid : encodeSide;
        sections[count + n - 1].flags |= mid ? decodeMid : decodeSide;
    }
    count += n;
    return true;
}

template <bool withRoutes>
inline void PackedBands::tick (Section& s, SamplePair& x, SamplePair& bandInput) noexcept
{
    const SamplePair half = SamplePair::splat (0.5);
    if (withRoutes && (s.flags & (encodeMid | encodeSide)) != 0)
    {
        bandInput = x;
        // (x0 + x1)/2 or (x0 − x1)/2 on both channels, rounded as the per-channel path does.
        const SamplePair coded = x.sumAndDifference() * half;
        x = (s.flags & encodeMid) != 0 ? coded.leftOnBoth() : SamplePair::splat (coded.right());
    }

    const SamplePair y = s.b0 * x + s.s1;
    s.s1 = s.b1 * x - s.a1 * y + s.s2;
    s.s2 = s.b2 * x - s.a2 * y;
    x = y;

    if (withRoutes && (s.flags & (decodeMid | decodeSide)) != 0)
    {
        const SamplePair coded = bandInput.sumAndDifference() * half;  // (mid, side) of the band's input
        const double y0 = x.left();
        if ((s.flags & decodeMid) != 0)
            x = SamplePair::splat (y0) + SamplePair::of (coded.right(), -coded.right());
        else
            x = SamplePair::splat (coded.left()) + SamplePair::of (y0, -y0);
    }
}

// Sample j of a group runs one section behind sample j − 1, so the group's samples form
// independent dependency chains that the processor overlaps. Every section still sees its
// samples in order and every sample its sections in order: the result is the plain
// sample-by-sample, section-by-section one.
template <bool withRoutes, int group>
void PackedBands::filterGroup (Section* sec, int n, double (*pairs)[2]) noexcept
{
    SamplePair x[group], bandInput[group];
    for (int j = 0; j < group; ++j)
        x[j] = bandInput[j] = SamplePair::load (pairs[j]);

    int t = 0;
    for (; t < group - 1 && t < n; ++t)  // ramp-up: samples 0 … t have started
        for (int j = 0; j <= t; ++j)
            tick<withRoutes> (sec[t - j], x[j], bandInput[j]);
    if (t == group - 1)
        for (; t < n; ++t)  // every sample of the group is inside the section list
            for (int j = 0; j < group; ++j)
                tick<withRoutes> (sec[t - j], x[j], bandInput[j]);
    for (; t < n + group - 1; ++t)  // ramp-down, and lists shorter than the group
        for (int j = 0; j < group; ++j)
        {
            const int i = t - j;
            if (i >= 0 && i < n)
                tick<withRoutes> (sec[i], x[j], bandInput[j]);
        }

    for (int j = 0; j < group; ++j)
        x[j].store (pairs[j]);
}

template <bool withRoutes>
void PackedBands::filterAll (Section* sec, int n, double (*pairs)[2], int length) noexcept
{
    int k = 0;
    for (; k + 4 <= length; k += 4)
        filterGroup<withRoutes, 4> (sec, n, pairs + k);
    for (; k < length; ++k)
        filterGroup<withRoutes, 1> (sec, n, pairs + k);
}

void PackedBands::filter (double (*pairs)[2], int length, int begin, int end) noexcept
{
    const int n = end - begin;
    if (n <= 0)
        return;
    bool routes = false;
    for (int i = begin; i < end; ++i)
        routes = routes || sections[i].flags != 0;
    if (routes)
        filterAll<true> (sections + begin, n, pairs, length);
    else
        filterAll<false> (sections + begin, n, pairs, length);
}

void PackedBands::guardStates() noexcept
{
    for (int i = 0; i < count; ++i)
        guardPair (sections[i].s1, sections[i].s2);
}

void PackedBands::writeBack() noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const auto& s = sections[i];
        s.left->s1 = s.s1.left();
        s.right->s1 = s.s1.right();
        s.left->s2 = s.s2.left();
        s.right->s2 = s.s2.right();
    }
    count = 0;
}
} // namespace qiv
