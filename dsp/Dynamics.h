#pragma once

#include "Log2.h"

#include <algorithm>
#include <cmath>

namespace qiv
{
// The gain computer shared by dynamic bands and spectral cells. Powers are mean squares
// (a full-scale sine is 0.5), levels and gains in dB.

constexpr double kneeWidthDb = 12.0;
constexpr double kneeTopRatio = 15.848931924611133;  // 10^(12/10): the top of the knee as a power ratio

/** The largest mean square a detector adds to its envelope, +100 dB over a full-scale square.
    Squaring a huge but finite sample (1e200 in a double block) overflows to +inf, which the
    one-pole average would keep for ever; capped, the envelope decays normally afterwards. */
constexpr double maxDetectorPower = 1e10;

/** Per-sample factor of the 2 ms detector power average. */
inline double detectorPowerCoefficient (double sampleRate) noexcept { return std::exp (-1.0 / (0.002 * sampleRate)); }

inline double thresholdPowerOf (float thresholdDb) noexcept { return std::pow (10.0, (double) thresholdDb / 10.0); }

/** Per-sample smoothing factor of the dynamic gain while it moves away from 0 dB.
    Attack times below 0.1 ms act as 0.1 ms; the floor is taken on the parameter's float value. */
inline double attackCoefficient (float attackMs, double sampleRate) noexcept
{
    return std::exp (-1.0 / ((double) std::max (attackMs, 0.1f) * sampleRate * 0.001));
}

/** Per-sample smoothing factor while the gain returns towards 0 dB; at least 5 ms. */
inline double releaseCoefficient (float releaseMs, double sampleRate) noexcept
{
    return std::exp (-1.0 / ((double) std::max (releaseMs, 5.0f) * sampleRate * 0.001));
}

/** One sample of the detector's mean-square average over both detector channels. */
inline double averagePower (double envelope, double u0, double u1, double c2) noexcept
{
    double sum = u0 * u0 + u1 * u1;
    if (! (sum < 2.0 * maxDetectorPower))  // also catches +inf
        sum = 2.0 * maxDetectorPower;
    return sum * (1.0 - c2) * 0.5 + c2 * envelope;
}

/** log10 through log2, which costs a fraction of log10 on common C libraries; the two differ
    by a rounding or two, some 1e-15 dB at the gain computer. */
inline double log10Of (double x) noexcept
{
    constexpr double log10Of2 = 0.30102999566398119521;
    return std::log2 (x) * log10Of2;
}

/** How far into its range the gain computer goes for a detected power: 0 at or below the
    threshold, 1 from 12 dB above it, linear in dB between. */
inline double kneeAmount (double envelope, double thresholdPower, double thresholdDb) noexcept
{
    if (envelope <= thresholdPower)
        return 0.0;
    if (envelope >= thresholdPower * kneeTopRatio)
        return 1.0;
    const double r = (10.0 * log10Of (std::max (envelope, 1e-20)) - thresholdDb) / kneeWidthDb;
    return std::clamp (r, 0.0, 1.0);
}

/** The knee's slope in log2 of the power: 10·log10(2) dB per doubling, over the knee width. */
constexpr double kneeDbPerOctave = 10.0 * 0.30102999566398119521 / kneeWidthDb;

// The engine's own knee and gain follower, for one lane and for many, are in GainComputerLanes.h:
// kneeAmount's curve taken through the engine's log2, a rounding or two (some 1e-15 dB) from it.
} // namespace qiv
