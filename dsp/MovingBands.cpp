/*
 * Runs the bands of a moving run and moves their state between the bands and the shared
 * MovingSections. After each control step, recordMovingBand records the period's ramp step and
 * target and lands the stages on the target. unrecordMovingBand can undo that landing. After the
 * first period, takeMovingState seeds the audio pass's coefficients and states. The audio pass,
 * filterMovingBands, then runs all slots over the whole run, and returnMovingStates finally copies
 * the filter states back into the bands.
 */
#include "MovingBands.h"
#include "BandFastPaths.h"
#include "MovingWavefrontKernel.h"
#include "WideLanes.h"

#include <cstring>

namespace qiv
{
namespace
{
static_assert (SmoothedBiquad::rampSteps == controlInterval, "a ramp set at a control step lands within its period");

bool sameBits (const BiquadCoeffs& x, const BiquadCoeffs& y) noexcept { return std::memcmp (&x, &y, sizeof x) == 0; }

/** The two-lane wavefront (two bands to a register) over slots first … first + 2·registers − 1. */
void runMovingPairs (MovingSections& sec, int first, double (*pairs)[2], int length, int registers) noexcept
{
    if (registers == 2)
        runMovingWavefront<Lanes2, 2> (sec, first, pairs, length);
    else
        runMovingWavefront<Lanes2, 1> (sec, first, pairs, length);
}

/** One band alone, one lane wide. */
void runMovingBand (MovingSections& sec, int slot, double (*pairs)[2], int length) noexcept
{
    runMovingWavefront<Lanes1, 1> (sec, slot, pairs, length);
}
} // namespace

// A ramp of exactly rampSteps has just started, and since rampSteps equals controlInterval it
// lands at this period's end; any other nonzero count would straddle a period boundary.
bool fitsMovingRun (const BandState& b, const BandStep& step) noexcept
{
    const int r = b.main[0].rampLeft;
    return runsMainStageOnly (b, step) && (r == 0 || r == SmoothedBiquad::rampSteps);
}

bool channelsAlike (const BandState& b) noexcept
{
    const auto &l = b.main[0], &r = b.main[1];
    return l.rampLeft == r.rampLeft && sameBits (l.current, r.current)
           && (l.rampLeft == 0 || (sameBits (l.step, r.step) && sameBits (l.target, r.target)));
}

void takeMovingState (MovingSections& sec, int slot) noexcept
{
    // Coefficients come from channel 0 alone, because the slot's main stage is shared by both
    // channels; states are taken per channel.
    const auto* main = sec.band[slot]->main;
    putCoeffs (sec.start, slot, main[0].current);
    for (int c = 0; c < 2; ++c)
    {
        sec.s1[c][slot] = main[c].s1;
        sec.s2[c][slot] = main[c].s2;
    }
}

void recordMovingBand (MovingSections& sec, int period, int slot) noexcept
{
    auto& rec = sec.period[period];
    auto* main = sec.band[slot]->main;
    // landed remembers whether this period moved the stage, so unrecordMovingBand restores only
    // those slots, and only from landedFrom.
    sec.landed[slot] = main[0].rampLeft > 0;
    if (sec.landed[slot])
    {
        putCoeffs (rec.step, slot, main[0].step);
        putCoeffs (rec.target, slot, main[0].target);
        sec.landedFrom[slot] = main[0].current;
        const bool identity = isIdentity (main[0].target);
        for (int c = 0; c < 2; ++c)
        {
            main[c].current = main[c].target;
            main[c].rampLeft = 0;
            main[c].identity = identity;
        }
    }
    else
    {
        // Under IEEE addition, adding −0.0 leaves every value unchanged, signed zeros included, so
        // a still stage's coefficients keep their exact bits.
        static constexpr BiquadCoeffs noStep { -0.0, -0.0, -0.0, -0.0, -0.0 };
        putCoeffs (rec.step, slot, noStep);
        putCoeffs (rec.target, slot, main[0].current);
    }
}

void unrecordMovingBand (MovingSections& sec, int slot) noexcept
{
    if (! sec.landed[slot])
        return;
    // A ramp that starts leaves the stage off the identity.
    for (auto& stage : sec.band[slot]->main)
    {
        stage.current = sec.landedFrom[slot];
        stage.rampLeft = SmoothedBiquad::rampSteps;
        stage.identity = false;
    }
}

void filterMovingBands (MovingSections& sec, int begin, int end, double (*pairs)[2], int length, int laneWidth) noexcept
{
    int first = begin;
    // The processor check runs once, on the first call, and is cached.
    static const bool manyRegisters = processorRunsAvx512vl();
    if (laneWidth == 4 && manyRegisters)
        for (; end - first >= 8; first += 8)
            runMovingWavefrontOctets (sec, first, pairs, length);
    if (laneWidth == 4)
        for (; end - first >= 4; first += 4)
            runMovingWavefrontQuads (sec, first, pairs, length);
    // Slots are taken greedily, widest first. For example, seven slots at laneWidth 2 give a
    // two-register pair run (four slots), then a one-register run (two slots), then one band
    // alone.
    for (; end - first >= 2;)
    {
        const int registers = end - first >= 4 ? 2 : 1;
        runMovingPairs (sec, first, pairs, length, registers);
        first += 2 * registers;
    }
    if (first < end)
        runMovingBand (sec, first, pairs, length);
}

void returnMovingStates (const MovingSections& sec) noexcept
{
    for (int i = 0; i < sec.count; ++i)
    {
        auto* b = sec.band[i];
        for (int c = 0; c < 2; ++c)
        {
            b->main[c].s1 = sec.s1[c][i];
            b->main[c].s2 = sec.s2[c][i];
        }
    }
}
} // namespace qiv
