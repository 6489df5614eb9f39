#pragma once

#include "FilterDesign.h"
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qiv
{
/** One second-order section in transposed direct form II, double precision, whose
    coefficients glide to each new target in 16 equal per-sample steps. Every recursive
    filter of the engine is built of it. */
struct SmoothedBiquad
{
    static constexpr std::int32_t rampSteps = 16;
    static constexpr double tinyState = 1e-25;  // flushed to 0, far above the denormal range

    BiquadCoeffs current;  // used for the next sample
    BiquadCoeffs target;   // where the running ramp ends
    BiquadCoeffs step;     // per-sample increment while ramping
    double s1 = 0.0;
    double s2 = 0.0;
    std::int32_t rampLeft = 0;
    bool initialised = false;  // false: the next target is taken at once, without a ramp
    bool identity = true;      // current is {1, 0, 0, 0, 0}

    /** Ramps from the coefficients in use to c over the next 16 ticks; the first target
        after a reset is taken at once. Setting the coefficients already in use does nothing. */
    void setTarget (const BiquadCoeffs& c) noexcept
    {
        if (initialised)
        {
            if (rampLeft == 0 && current == c)
                return;
            target = c;
            identity = false;
            rampLeft = rampSteps;
            constexpr double perStep = 1.0 / rampSteps;
            step = { (c.b0 - current.b0) * perStep, (c.b1 - current.b1) * perStep, (c.b2 - current.b2) * perStep,
                     (c.a1 - current.a1) * perStep, (c.a2 - current.a2) * perStep };
            return;
        }
        current = c;
        target = c;
        initialised = true;
        rampLeft = 0;
        identity = isIdentity (c);
    }

    /** Clears the states and any ramp; the coefficients stay as they are. */
    void reset() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
        rampLeft = 0;
        initialised = false;
    }

    /** At rest on the identity with zero states: ticking returns the input and changes nothing. */
    bool passesThrough() const noexcept { return identity && s1 == 0.0 && s2 == 0.0; }

    /** Both states are +0.0, bit for bit (−0.0 does not count: the guard would make it +0.0). */
    bool statesArePositiveZero() const noexcept
    {
        std::uint64_t a, b;
        std::memcpy (&a, &s1, sizeof a);
        std::memcpy (&b, &s2, sizeof b);
        return (a | b) == 0;
    }

    /** One sample's step of a running ramp (rampLeft > 0); its last lands on the target exactly. */
    void stepRamp() noexcept
    {
        --rampLeft;
        current.b0 += step.b0;
        current.b1 += step.b1;
        current.b2 += step.b2;
        current.a1 += step.a1;
        current.a2 += step.a2;
        if (rampLeft == 0)
        {
            current = target;
            identity = isIdentity (current);
        }
    }

    /** One sample without the state guards. The band filters use this and call
        guardStates once per control period instead of once per sample. */
    double process (double x) noexcept
    {
        if (passesThrough())
            return x;
        if (rampLeft > 0)
            stepRamp();
        const double y = current.b0 * x + s1;
        s1 = current.b1 * x - current.a1 * y + s2;
        s2 = current.b2 * x - current.a2 * y;
        return y;
    }

    /** Flushes tiny states to 0 and clears non-finite ones. Returns false when it had to clear. */
    bool guardStates() noexcept
    {
        if (! std::isfinite (s1) || ! std::isfinite (s2))
        {
            s1 = 0.0;
            s2 = 0.0;
            return false;
        }
        if (std::abs (s1) < tinyState)
            s1 = 0.0;
        if (std::abs (s2) < tinyState)
            s2 = 0.0;
        return true;
    }
};

/** One sample with the per-sample guards: tiny states are flushed, and a non-finite output
    or state clears the states and yields 0 for this sample. */
inline double smoothedBiquadTick (SmoothedBiquad& stage, double x) noexcept
{
    if (stage.passesThrough())
        return x;
    const double y = stage.process (x);
    if (std::abs (stage.s1) < SmoothedBiquad::tinyState)
        stage.s1 = 0.0;
    if (std::abs (stage.s2) < SmoothedBiquad::tinyState)
        stage.s2 = 0.0;
    if (! std::isfinite (y) || ! std::isfinite (stage.s1) || ! std::isfinite (stage.s2))
    {
        stage.s1 = 0.0;
        stage.s2 = 0.0;
        return 0.0;
    }
    return y;
}
} // namespace qiv
