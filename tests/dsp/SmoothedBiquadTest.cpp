/*
 * Tests check that a SmoothedBiquad filters exactly like the biquad difference equation built from
 * its current coefficients. They also check how setTarget moves those coefficients: the first
 * target is taken at once, and later targets ramp in 16 equal steps, one per tick, ending exactly
 * on the target. An identity stage passes samples through unchanged, and a stage recognises when a
 * ramp has brought it back to identity. Every tick flushes tiny states and clears non-finite ones,
 * and guardStates does the same once a period.
 */
#include "SmoothedBiquad.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>

namespace
{
// Both designs use 48 kHz and differ from each other, so a ramp between them moves every
// coefficient.
const qiv::BiquadCoeffs bell = qiv::designBiquad (0, 1000.0, 1.0, 6.0, 48000.0);
const qiv::BiquadCoeffs cut = qiv::designBiquad (4, 3000.0, 0.7, 0.0, 48000.0);
} // namespace

TEST (SmoothedBiquad, FiltersAsTheDifferenceEquation)
{
    qiv::SmoothedBiquad stage;
    stage.setTarget (bell);
    std::mt19937 rng (1);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);
    // The reference recurrence keeps its own past inputs and outputs, so it never reads the
    // stage's s1 and s2. Only the outputs are compared.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (int i = 0; i < 2000; ++i)
    {
        const double x = dist (rng);
        const double expected = bell.b0 * x + bell.b1 * x1 + bell.b2 * x2 - bell.a1 * y1 - bell.a2 * y2;
        ASSERT_NEAR (qiv::smoothedBiquadTick (stage, x), expected, 1e-12) << i;
        x2 = x1;
        x1 = x;
        y2 = y1;
        // The reference's own output is fed back, so one early error cannot hide by carrying into
        // later comparisons.
        y1 = expected;
    }
}

TEST (SmoothedBiquad, FirstTargetJumpsLaterTargetsRampOverSixteenTicks)
{
    qiv::SmoothedBiquad stage;
    EXPECT_TRUE (stage.identity);
    stage.setTarget (bell);
    EXPECT_EQ (stage.current, bell);
    EXPECT_EQ (stage.rampLeft, 0);
    EXPECT_FALSE (stage.identity);

    stage.setTarget (cut);
    EXPECT_EQ (stage.rampLeft, 16);
    EXPECT_EQ (stage.current, bell);
    for (int i = 1; i <= 16; ++i)
    {
        qiv::smoothedBiquadTick (stage, 0.1);
        EXPECT_EQ (stage.rampLeft, 16 - i);
        // After 8 of 16 equal steps, b0 is bell.b0 + 8·(cut.b0 − bell.b0)/16, which is the
        // midpoint.
        if (i == 8)  // halfway, in equal steps
            EXPECT_NEAR (stage.current.b0, 0.5 * (bell.b0 + cut.b0), 1e-12);
    }
    // Adding the step 16 times could drift by rounding, so the last tick must land on the target
    // itself.
    EXPECT_EQ (stage.current, cut);  // exactly, not to within rounding

    // Setting the coefficients in use again starts nothing.
    stage.setTarget (cut);
    EXPECT_EQ (stage.rampLeft, 0);

    // A new target during a ramp restarts it from the coefficients in use.
    stage.setTarget (bell);
    qiv::smoothedBiquadTick (stage, 0.1);
    const auto midway = stage.current;
    stage.setTarget (cut);
    EXPECT_EQ (stage.rampLeft, 16);
    // Midway is one step into the ramp toward bell, so the new step divides the distance from
    // there to cut.
    EXPECT_NEAR (stage.step.b0, (cut.b0 - midway.b0) / 16.0, 1e-15);
}

TEST (SmoothedBiquad, IdentityAtRestPassesThroughAndRampsBackToIdentityAreRecognised)
{
    qiv::SmoothedBiquad stage;
    EXPECT_EQ (qiv::smoothedBiquadTick (stage, 0.37), 0.37);
    stage.setTarget (bell);
    // Default-constructed coefficients count as identity once the ramp reaches them.
    stage.setTarget (qiv::BiquadCoeffs {});
    EXPECT_FALSE (stage.identity);
    for (int i = 0; i < 16; ++i)
        qiv::smoothedBiquadTick (stage, 0.0);
    EXPECT_TRUE (stage.identity);

    // Reset keeps the coefficients but forgets states and ramp; the next target is taken at once.
    stage.setTarget (bell);
    qiv::smoothedBiquadTick (stage, 1.0);
    stage.reset();
    EXPECT_EQ (stage.s1, 0.0);
    EXPECT_EQ (stage.rampLeft, 0);
    EXPECT_FALSE (stage.initialised);
    stage.setTarget (cut);
    EXPECT_EQ (stage.current, cut);
}

TEST (SmoothedBiquad, GuardsFlushTinyStatesAndClearNonFiniteOnes)
{
    qiv::SmoothedBiquad stage;
    stage.setTarget (bell);
    stage.s1 = 1e-30;
    stage.s2 = -1e-26;
    qiv::smoothedBiquadTick (stage, 0.0);
    EXPECT_EQ (stage.s1, 0.0);
    EXPECT_EQ (stage.s2, 0.0);

    EXPECT_EQ (qiv::smoothedBiquadTick (stage, std::numeric_limits<double>::infinity()), 0.0);
    EXPECT_EQ (stage.s1, 0.0);
    EXPECT_EQ (stage.s2, 0.0);
    // Gains above one push this input past the double range. The state is cleared and the tick
    // returns 0.
    EXPECT_EQ (qiv::smoothedBiquadTick (stage, 1e308), 0.0) << "an overflowing state clears too";
    EXPECT_TRUE (std::isfinite (qiv::smoothedBiquadTick (stage, 0.5)));

    // The band path's once-per-period guard does the same to the states.
    stage.s1 = std::numeric_limits<double>::quiet_NaN();
    stage.s2 = 0.25;
    // With a NaN state, guardStates returns false and zeroes both states, so the finite s2 is
    // cleared too.
    EXPECT_FALSE (stage.guardStates());
    EXPECT_EQ (stage.s2, 0.0);
}
