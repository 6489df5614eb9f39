#pragma once

// Stereo pink noise (independent channels) at an RMS level of −18 dBFS: the test signal of the
// hosted benchmark, the same in every case and every run.
#include <cmath>
#include <random>
#include <vector>

namespace hostBench
{
struct StereoSignal
{
    std::vector<float> left, right;
};

/** White noise through a three-pole fit of a −3 dB per octave slope, then scaled to the level. */
inline std::vector<float> pinkNoise (int frames, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    std::vector<double> x ((size_t) frames);
    double b0 = 0.0, b1 = 0.0, b2 = 0.0, sumSquares = 0.0;
    for (auto& s : x)
    {
        const double w = white (rng);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        s = b0 + b1 + b2 + w * 0.1848;
        sumSquares += s * s;
    }
    const double scale = std::pow (10.0, -18.0 / 20.0) / std::sqrt (sumSquares / frames);
    std::vector<float> out ((size_t) frames);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (x[i] * scale);
    return out;
}

inline StereoSignal stereoPinkNoise (int frames) { return { pinkNoise (frames, 11), pinkNoise (frames, 29) }; }
} // namespace hostBench
