#include "MovingBands.h"
#include "BandFastPaths.h"
#include "MovingWavefrontKernel.h"

namespace qiv
{
namespace
{
static_assert (SmoothedBiquad::rampSteps == controlInterval, "a ramp set at a control step lands within its period");

void put (double (*fields)[MovingSections::lanes], int lane, const BiquadCoeffs& c) noexcept
{
    fields[0][lane] = c.b0;
    fields[1][lane] = c.b1;
    fields[2][lane] = c.b2;
    fields[3][lane] = c.a1;
    fields[4][lane] = c.a2;
}

/** The two-lane wavefront (one band to a register) over slots first … first + registers − 1. */
void runMovingPairs (MovingSections& sec, int first, double (*pairs)[2], int length, int registers) noexcept
{
    switch (registers)
    {
        case 1: runMovingWavefront<Lanes2, 1> (sec, first, pairs, length); break;
        case 2: runMovingWavefront<Lanes2, 2> (sec, first, pairs, length); break;
        case 3: runMovingWavefront<Lanes2, 3> (sec, first, pairs, length); break;
        default: runMovingWavefront<Lanes2, 4> (sec, first, pairs, length); break;
    }
}
} // namespace

bool fitsMovingRun (const BandState& b, const BandStep& step) noexcept
{
    const int r = b.main[0].rampLeft;
    return runsMainStageOnly (b, step) && (r == 0 || r == SmoothedBiquad::rampSteps);
}

void takeMovingStates (MovingSections& sec) noexcept
{
    for (int i = 0; i < sec.count; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const auto& st = sec.band[i]->main[c];
            put (sec.start, 2 * i + c, st.current);
            sec.s1[2 * i + c] = st.s1;
            sec.s2[2 * i + c] = st.s2;
        }
}

void recordMovingPeriod (MovingSections& sec, int period) noexcept
{
    auto& rec = sec.period[period];
    static constexpr BiquadCoeffs noStep { -0.0, -0.0, -0.0, -0.0, -0.0 };
    for (int i = 0; i < sec.count; ++i)
        for (int c = 0; c < 2; ++c)
        {
            auto& st = sec.band[i]->main[c];
            const int lane = 2 * i + c;
            if (st.rampLeft > 0)
            {
                put (rec.step, lane, st.step);
                put (rec.target, lane, st.target);
                st.current = st.target;
                st.rampLeft = 0;
                st.identity = isIdentity (st.current);
            }
            else
            {
                put (rec.step, lane, noStep);
                put (rec.target, lane, st.current);
            }
        }
}

void filterMovingBands (MovingSections& sec, int begin, int end, double (*pairs)[2], int length, int laneWidth) noexcept
{
    int first = begin;
    if (laneWidth == 4)
        for (; end - first >= 2; )
        {
            const int registers = end - first >= 4 ? 2 : 1;
            runMovingWavefrontQuads (sec, first, pairs, length, registers);
            first += 2 * registers;
        }
    for (; first < end;)
    {
        const int registers = end - first >= 4 ? 4 : end - first;
        runMovingPairs (sec, first, pairs, length, registers);
        first += registers;
    }
}

void returnMovingStates (const MovingSections& sec) noexcept
{
    for (int i = 0; i < sec.count; ++i)
    {
        auto* b = sec.band[i];
        for (int c = 0; c < 2; ++c)
        {
            b->main[c].s1 = sec.s1[2 * i + c];
            b->main[c].s2 = sec.s2[2 * i + c];
        }
    }
}
} // namespace qiv
