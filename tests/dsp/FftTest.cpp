/*
 * Checks qiv::fftInPlace and qiv::inverseFft four ways: against a direct DFT sum, against the
 * known spectra of simple signals, for conjugate symmetry on real input, and through a
 * forward-then-inverse round trip. Inputs are seeded random complex signals, so each size sees the
 * same data on every run. maxError reduces two spectra to their largest bin distance. The expected
 * sums use a negative exponent and no scaling, which fixes the forward convention.
 */
#include "Fft.h"

#include "DirectDft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double twoPi = 6.283185307179586;

using qivtest::directDft;

// Real and imaginary parts are drawn in turn, uniform in [-1, 1), from a generator seeded with
// seed, so equal seeds give equal signals.
std::vector<Complex> randomSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<Complex> x ((std::size_t) n);
    for (auto& v : x)
        v = Complex (u (rng), u (rng));
    return x;
}

// Returns the largest complex distance over the indices of a, so b must be at least as long as a.
double maxError (const std::vector<Complex>& a, const std::vector<Complex>& b)
{
    double e = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        e = std::max (e, std::abs (a[i] - b[i]));
    return e;
}
} // namespace

TEST (Fft, MatchesDirectDftAtSeveralSizes)
{
    for (int n : { 1, 2, 4, 8, 16, 64, 512, 2048 })
    {
        const auto x = randomSignal (n, (unsigned) n);
        const auto expected = directDft (x);
        auto y = x;
        qiv::fftInPlace (y.data(), n);
        // The bound grows with n because rounding accumulates with length: n = 2048 allows about
        // 2.0e-9.
        EXPECT_LT (maxError (y, expected), 1e-12 * n) << "n = " << n;
    }
}

TEST (Fft, SizesBeyondTheTwiddleTablesMatchTheDft)
{
    // Large stages combine two table entries; the largest sizes fall back to the recurrence.
    // Checked on a few bins against the DFT sum, which is exact enough for a sparse signal.
    for (int n : { 4096, 1 << 19, 1 << 20 })
    {
        std::vector<Complex> x ((std::size_t) n);
        x[3] = Complex (1.0, 0.5);
        x[(std::size_t) n / 3] = Complex (-0.25, 2.0);
        auto y = x;
        qiv::fftInPlace (y.data(), n);
        for (int k : { 0, 1, 7, n / 5, n / 2, n - 1 })
        {
            Complex expected = 0.0;
            for (int j : { 3, n / 3 })
                expected += x[(std::size_t) j]
                            * std::polar (1.0, -twoPi * (double) (((long long) j * k) % n) / (double) n);
            EXPECT_LT (std::abs (y[(std::size_t) k] - expected), 1e-9) << "n = " << n << " k = " << k;
        }
    }
}

TEST (Fft, SmallSizesAndSimpleSignals)
{
    Complex one[1] = { Complex (3.0, -2.0) };
    qiv::fftInPlace (one, 1);
    EXPECT_EQ (one[0], Complex (3.0, -2.0));

    Complex two[2] = { Complex (1.0, 2.0), Complex (5.0, -1.0) };
    qiv::fftInPlace (two, 2);
    // Size two is a sum and a difference: (1+2i)+(5-i) = 6+i and (1+2i)-(5-i) = -4+3i, both
    // compared exactly.
    EXPECT_EQ (two[0], Complex (6.0, 1.0));
    EXPECT_EQ (two[1], Complex (-4.0, 3.0));

    const int n = 256;
    std::vector<Complex> impulse (n), constant (n, Complex (1.0, 0.0)), tone (n);
    impulse[0] = 1.0;
    const int k0 = 37;
    for (int j = 0; j < n; ++j)
        tone[(std::size_t) j] = std::polar (1.0, twoPi * k0 * j / n);
    qiv::fftInPlace (impulse.data(), n);
    qiv::fftInPlace (constant.data(), n);
    qiv::fftInPlace (tone.data(), n);
    for (int k = 0; k < n; ++k)
    {
        EXPECT_NEAR (std::abs (impulse[(std::size_t) k] - 1.0), 0.0, 1e-15);
        EXPECT_NEAR (std::abs (constant[(std::size_t) k] - (k == 0 ? double (n) : 0.0)), 0.0, 1e-12);
        EXPECT_NEAR (std::abs (tone[(std::size_t) k] - (k == k0 ? double (n) : 0.0)), 0.0, 1e-10) << "bin " << k;
    }
}

TEST (Fft, RealInputGivesConjugateSymmetricBins)
{
    const int n = 1024;
    auto x = randomSignal (n, 7);
    for (auto& v : x)
        v = Complex (v.real(), 0.0);
    qiv::fftInPlace (x.data(), n);
    for (int k = 1; k < n; ++k)
        EXPECT_LT (std::abs (x[(std::size_t) (n - k)] - std::conj (x[(std::size_t) k])), 1e-12);
}

TEST (Fft, ForwardThenInverseReturnsTheInput)
{
    for (int n : { 2, 512, 4096, 1 << 17 })
    {
        const auto x = randomSignal (n, 11u + (unsigned) n);
        auto y = x;
        qiv::fftInPlace (y.data(), n);
        // The input must come back with no extra scaling, so inverseFft itself applies the 1/n
        // factor.
        qiv::inverseFft (y.data(), n);
        EXPECT_LT (maxError (x, y), 1e-13) << "n = " << n;
    }
}
