#pragma once

// The amplitude of a steady sinusoid in a recorded signal: what every gain measurement in the
// tests reads, from the engine's own buffers up to the built plug-in in a host.

#include <cmath>
#include <cstddef>
#include <vector>

namespace sinefit
{
/** Amplitude of the sinusoid at freq in x[start, end), by a least-squares fit of a·sin + b·cos:
    exact for a steady sinusoid whatever the window. */
template <typename Sample>
double fitAmplitude (const std::vector<Sample>& x, std::size_t start, std::size_t end, double freq, double fs)
{
    constexpr double pi = 3.141592653589793;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (std::size_t i = start; i < end; ++i)
    {
        const double w = 2.0 * pi * freq * (double) i / fs;
        const double s = std::sin (w), c = std::cos (w), y = (double) x[i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y * s;
        yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot (a, b);
}
} // namespace sinefit
