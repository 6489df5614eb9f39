#include "PackedBands.h"
#include "FilterDesign.h"
#include "WavefrontKernel.h"
#include "WideLanes.h"

#include <algorithm>

namespace qiv
{
namespace
{
/** The two-lane wavefront (one section to a register) with 1 … maxWavefrontRegisters registers. */
void runWavefrontPairs (PackedBands::Sections& sec, int first, double (*pairs)[2], int length, int registers,
                        GuardGrid guard) noexcept
{
    switch (registers)
    {
        case 1: runWavefront<Lanes2, 1> (sec, first, pairs, length, guard); break;
        case 2: runWavefront<Lanes2, 2> (sec, first, pairs, length, guard); break;
        case 3: runWavefront<Lanes2, 3> (sec, first, pairs, length, guard); break;
        default: runWavefront<Lanes2, 4> (sec, first, pairs, length, guard); break;
    }
}
} // namespace

bool PackedBands::add (BandState& b, int route, int type) noexcept
{
    SmoothedBiquad* stages[CutCascade::maxSections][2];
    int n = 0;
    auto consider = [&] (SmoothedBiquad& l, SmoothedBiquad& r) {
        if (! l.passesThrough() || ! r.passesThrough())
        {
            stages[n][0] = &l;
            stages[n][1] = &r;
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
        const int at = count + i;
        const auto& c = stages[i][0]->current;  // both channels carry the same coefficients
        sec.b0[at] = c.b0;
        sec.b1[at] = c.b1;
        sec.b2[at] = c.b2;
        sec.a1[at] = c.a1;
        sec.a2[at] = c.a2;
        for (int ch = 0; ch < 2; ++ch)
        {
            sec.s1[at][ch] = stages[i][ch]->s1;
            sec.s2[at][ch] = stages[i][ch]->s2;
        }
        left[at] = stages[i][0];
        right[at] = stages[i][1];
        flags[at] = 0;
    }
    if (route == routeMid || route == routeSide)
    {
        const bool mid = route == routeMid;
        flags[count] |= mid ? encodeMid : encodeSide;
        flags[count + n - 1] |= mid ? decodeMid : decodeSide;
    }
    count += n;
    return true;
}

// Sections with mid or side coding: sample j of a group runs one section behind sample j − 1,
// so the group's samples form independent dependency chains that the processor overlaps. Every
// section still sees its samples in order and every sample its sections in order: the result
// is the plain sample-by-sample, section-by-section one.
template <int group>
void PackedBands::filterCodedGroup (int begin, int n, double (*pairs)[2]) noexcept
{
    SamplePair x[group], bandInput[group];
    for (int j = 0; j < group; ++j)
        x[j] = bandInput[j] = SamplePair::load (pairs[j]);
    const SamplePair half = SamplePair::splat (0.5);

    auto tick = [&] (int i, int j) {
        const int f = flags[i];
        if ((f & (encodeMid | encodeSide)) != 0)
        {
            bandInput[j] = x[j];
            // (x0 + x1)/2 or (x0 − x1)/2 on both channels, rounded as the per-channel path does.
            const SamplePair coded = x[j].sumAndDifference() * half;
            x[j] = (f & encodeMid) != 0 ? coded.leftOnBoth() : SamplePair::splat (coded.right());
        }
        auto n1 = SamplePair::load (sec.s1[i]);
        auto n2 = SamplePair::load (sec.s2[i]);
        const SamplePair y = tickSectionLanes (SamplePair::splat (sec.b0[i]), SamplePair::splat (sec.b1[i]),
                                               SamplePair::splat (sec.b2[i]), SamplePair::splat (sec.a1[i]),
                                               SamplePair::splat (sec.a2[i]), x[j], n1, n2);
        n1.store (sec.s1[i]);
        n2.store (sec.s2[i]);
        x[j] = y;
        if ((f & (decodeMid | decodeSide)) != 0)
        {
            const SamplePair coded = bandInput[j].sumAndDifference() * half;  // (mid, side) of the band's input
            const double y0 = x[j].left();
            if ((f & decodeMid) != 0)
                x[j] = SamplePair::splat (y0) + SamplePair::of (coded.right(), -coded.right());
            else
                x[j] = SamplePair::splat (coded.left()) + SamplePair::of (y0, -y0);
        }
    };

    int t = 0;
    for (; t < group - 1 && t < n; ++t)  // ramp-up: samples 0 … t have started
        for (int j = 0; j <= t; ++j)
            tick (begin + t - j, j);
    if (t == group - 1)
        for (; t < n; ++t)  // every sample of the group is inside the section list
            for (int j = 0; j < group; ++j)
                tick (begin + t - j, j);
    for (; t < n + group - 1; ++t)  // ramp-down, and lists shorter than the group
        for (int j = 0; j < group; ++j)
        {
            const int i = t - j;
            if (i >= 0 && i < n)
                tick (begin + i, j);
        }

    for (int j = 0; j < group; ++j)
        x[j].store (pairs[j]);
}

void PackedBands::filterCoded (double (*pairs)[2], int length, int begin, int end) noexcept
{
    int k = 0;
    for (; k + 4 <= length; k += 4)
        filterCodedGroup<4> (begin, end - begin, pairs + k);
    for (; k < length; ++k)
        filterCodedGroup<1> (begin, end - begin, pairs + k);
}

void PackedBands::filterCodedGuarded (double (*pairs)[2], int length, int begin, int end, GuardGrid guard) noexcept
{
    if (guard.first < 0)
    {
        filterCoded (pairs, length, begin, end);
        return;
    }
    // Period by period, the sections' states guarded at each period's end.
    for (int k = 0, next = guard.first + 1; k < length; next += controlInterval)
    {
        const int upTo = next < length ? next : length;
        filterCoded (pairs + k, upTo - k, begin, end);
        if (upTo == next)
            guardSections (begin, end);
        k = upTo;
    }
}

void PackedBands::filter (double (*pairs)[2], int length, int begin, int end, int laneWidth, GuardGrid guard) noexcept
{
    // In series, each part over the whole run of samples: runs of at least laneWidth plain
    // sections as a wavefront, whole registers only; everything else (bands with mid or side
    // coding, the sections left over) in the section-by-section loop with samples overlapping.
    int pending = begin;  // sections not yet filtered
    for (int i = begin; i < end;)
    {
        if (flags[i] != 0)
        {
            while (i < end && (flags[i] & (decodeMid | decodeSide)) == 0)
                ++i;
            ++i;  // the band's last section
            continue;
        }
        int j = i;
        while (j < end && flags[j] == 0)
            ++j;
        if (laneWidth > 1 && j - i >= laneWidth)
        {
            const int perRegister = laneWidth / 2;  // sections, both channels of each side by side
            const int wavefrontBegin = i + (j - i) % perRegister;
            if (wavefrontBegin > pending)
                filterCodedGuarded (pairs, length, pending, wavefrontBegin, guard);
            for (int k = wavefrontBegin; k < j;)
            {
                int registers = std::min ((j - k) / perRegister, maxWavefrontRegisters);
                // Over a long run, eight registers side by side fill and drain half as often.
                if (laneWidth == 4 && length >= longWavefrontRun && (j - k) / perRegister >= 8)
                    registers = 8;
                if (laneWidth == 4)
                    runWavefrontQuads (sec, k, pairs, length, registers, guard);
                else
                    runWavefrontPairs (sec, k, pairs, length, registers, guard);
                k += registers * perRegister;
            }
            pending = j;
        }
        i = j;
    }
    if (end > pending)
        filterCodedGuarded (pairs, length, pending, end, guard);
}

void PackedBands::guardSections (int begin, int end) noexcept
{
    // Both channels of a section at a time, each as SmoothedBiquad::guardStates does.
    for (int i = begin; i < end; ++i)
    {
        auto s1 = SamplePair::load (sec.s1[i]), s2 = SamplePair::load (sec.s2[i]);
        guardStateLanes (s1, s2, SmoothedBiquad::tinyState);
        s1.store (sec.s1[i]);
        s2.store (sec.s2[i]);
    }
}

void PackedBands::writeBack() noexcept
{
    for (int i = 0; i < count; ++i)
    {
        left[i]->s1 = sec.s1[i][0];
        right[i]->s1 = sec.s1[i][1];
        left[i]->s2 = sec.s2[i][0];
        right[i]->s2 = sec.s2[i][1];
    }
    count = 0;
}
} // namespace qiv
