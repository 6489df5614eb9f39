#pragma once

#include <cmath>

namespace qiv
{
/** Per-update coefficient c of a one-pole smoother value += (target − value)·c with the given
    time constant, updated updatesPerSecond times a second. */
inline double onePoleCoefficient (double timeConstantSeconds, double updatesPerSecond) noexcept
{
    return 1.0 - std::exp (-1.0 / (timeConstantSeconds * updatesPerSecond));
}

/** One smoothing step; lands exactly on the target once within snapDistance of it. */
inline double smoothTowards (double value, double target, double c, double snapDistance) noexcept
{
    value += (target - value) * c;
    return std::abs (value - target) < snapDistance ? target : value;
}
/** Whether a smoother's next step would leave value as it is; then every later step would too,
    so the steps may be left out for as long as the target stays. */
inline bool restsAt (double value, double target, double c) noexcept { return value + (target - value) * c == value; }
} // namespace qiv
