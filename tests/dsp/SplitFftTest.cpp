/*
 * Checks the in-place transforms against a direct DFT of seeded random input. splitFftForward
 * takes its input scattered by splitFftInputIndex and returns bins in natural order.
 * splitFftForwardReversed takes natural order and leaves bin k at splitFftInputIndex (k). Each is
 * compared with its Plain counterpart too. A third test sends two real signals as the real and
 * imaginary parts of one reversed transform, splits the two half spectra into padded arrays, and
 * inverts them back to the scaled signals.
 */
#include "RealPairFft.h"
#include "SplitFft.h"

#include "DirectDft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using Complex = std::complex<double>;

using qivtest::directDft;

// Uniform samples in [-1, 1) that are fixed by the seed, so a failing size reproduces exactly.
std::vector<double> randomReal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> u (-1.0, 1.0);
    std::vector<double> x ((std::size_t) n);
    for (auto& v : x)
        v = u (rng);
    return x;
}
} // namespace

TEST (SplitFft, MatchesDirectDftAtEverySize)
{
    // Covers every size from 2 up to 2^splitFftMaxLog2, so each size the fixed-size code handles
    // is checked.
    for (int log2n = 1; log2n <= qiv::splitFftMaxLog2; ++log2n)
    {
        const int n = 1 << log2n;
        // Seeds differ per size and are offset by 100 between the real and imaginary parts, so the
        // two parts never share a sequence.
        const auto re = randomReal (n, (unsigned) log2n), im = randomReal (n, 100u + (unsigned) log2n);
        std::vector<Complex> x ((std::size_t) n);
        std::vector<double> splitRe ((std::size_t) n), splitIm ((std::size_t) n);
        for (int k = 0; k < n; ++k)
        {
            x[(std::size_t) k] = Complex (re[(std::size_t) k], im[(std::size_t) k]);
            // The forward transform expects sample k at this scattered position and returns bins
            // in natural order, so the input is scattered here and the output is read straight.
            const auto i = (std::size_t) qiv::splitFftInputIndex (k, log2n);
            splitRe[i] = re[(std::size_t) k];
            splitIm[i] = im[(std::size_t) k];
        }
        // Both transforms work in place, so the Plain path gets its own copy of the scattered
        // input.
        auto plainRe = splitRe, plainIm = splitIm;
        qiv::splitFftForward (splitRe.data(), splitIm.data(), log2n);
        qiv::splitFftForwardPlain (plainRe.data(), plainIm.data(), log2n);  // the path without AVX2
        const auto expected = directDft (x);
        double error = 0.0, plainError = 0.0;
        for (std::size_t k = 0; k < (std::size_t) n; ++k)
        {
            error = std::max (error, std::abs (Complex (splitRe[k], splitIm[k]) - expected[k]));
            plainError = std::max (plainError, std::abs (Complex (plainRe[k], plainIm[k]) - expected[k]));
        }
        // Rounding error grows with the number of butterflies, so the bound scales with n: 1.6e-11
        // at n = 1024.
        EXPECT_LT (error, 1e-14 * n) << "n = " << n;
        EXPECT_LT (plainError, 1e-14 * n) << "n = " << n;
    }
}

// The convolver's two sizes: both spectra of a real pair out of one transform, and back.
TEST (SplitFft, RealPairSpectraAndTheirInverse)
{
    // The three smallest sizes reach the edge cases where n/2 is 1, 2 or 4; 512 and 4096 are the
    // sizes the convolver uses.
    for (const int log2n : { 1, 2, 3, 9, 12 })
    {
        const int n = 1 << log2n;
        // Real parts go at [0, n/2] and imaginary parts at [stride, stride + n/2]. For n = 8 the
        // stride is 8 and the arrays hold 16 values, leaving slots 5–7 and 13–15 as pads.
        const int stride = n / 2 + 4;  // padded like the convolver's; pads must stay untouched
        const auto mid = randomReal (n, 1u + (unsigned) n), side = randomReal (n, 2u + (unsigned) n);
        auto re = mid, im = side;
        // splitRealPair reads the spectrum in the reversed transform's permuted order, which is
        // why this variant is used here.
        qiv::splitFftForwardReversed (re.data(), im.data(), log2n);
        std::vector<double> midSpectrum ((std::size_t) (2 * stride), 7.0), sideSpectrum ((std::size_t) (2 * stride), 7.0);
        qiv::splitRealPair (re.data(), im.data(), log2n, stride, midSpectrum.data(), sideSpectrum.data());

        std::vector<Complex> midSignal (mid.begin(), mid.end()), sideSignal (side.begin(), side.end());
        const auto midExpected = directDft (midSignal), sideExpected = directDft (sideSignal);
        double error = 0.0;
        std::vector<bool> seen ((std::size_t) (n / 2 + 1));
        for (int j = 0; j <= n / 2; ++j)
        {
            const auto b = (std::size_t) qiv::realPairBin (j, log2n);
            ASSERT_LT (b, (std::size_t) n);
            // A real signal's bin b and bin n − b are conjugates, so each slot must hold a
            // distinct pair. For n = 8, b = 6 maps to pair 2.
            const auto pair = std::min (b, (std::size_t) n - b);  // a bin or its mirror, once each
            EXPECT_FALSE (seen[pair]) << "bin " << b << " held twice, n = " << n;
            seen[pair] = true;
            // Slot j holds its real part at j and its imaginary part at stride + j.
            const auto at = [j, stride] (const std::vector<double>& s) { return Complex (s[(std::size_t) j], s[(std::size_t) (stride + j)]); };
            error = std::max ({ error, std::abs (at (midSpectrum) - midExpected[b]), std::abs (at (sideSpectrum) - sideExpected[b]) });
        }
        EXPECT_LT (error, 1e-14 * n) << "n = " << n;
        // The first pad after mid's real parts and the last pad of side's array must still hold
        // the 7.0 fill.
        EXPECT_EQ (midSpectrum[(std::size_t) (n / 2 + 1)], 7.0);
        EXPECT_EQ (sideSpectrum[(std::size_t) (2 * stride - 1)], 7.0);

        qiv::inverseRealPair (midSpectrum.data(), sideSpectrum.data(), log2n, stride, re.data(), im.data());
        double roundTrip = 0.0;
        // Dividing by n removes the transform's scaling, so an absolute 1e-14 bound applies at
        // every size.
        for (std::size_t k = 0; k < (std::size_t) n; ++k)  // n·side in re, n·mid in im
            roundTrip = std::max ({ roundTrip, std::abs (im[k] / n - mid[k]), std::abs (re[k] / n - side[k]) });
        EXPECT_LT (roundTrip, 1e-14) << "n = " << n;
    }
}

TEST (SplitFft, ReversedOrderMatchesDirectDftAtEverySize)
{
    for (int log2n = 1; log2n <= qiv::splitFftMaxLog2; ++log2n)
    {
        const int n = 1 << log2n;
        const auto re = randomReal (n, 200u + (unsigned) log2n), im = randomReal (n, 300u + (unsigned) log2n);
        std::vector<Complex> x ((std::size_t) n);
        for (int k = 0; k < n; ++k)
            x[(std::size_t) k] = Complex (re[(std::size_t) k], im[(std::size_t) k]);
        auto fusedRe = re, fusedIm = im, plainRe = re, plainIm = im;
        qiv::splitFftForwardReversed (fusedRe.data(), fusedIm.data(), log2n);
        qiv::splitFftForwardReversedPlain (plainRe.data(), plainIm.data(), log2n);  // the path without AVX2
        const auto expected = directDft (x);
        double error = 0.0, plainError = 0.0;
        for (int k = 0; k < n; ++k)
        {
            // The reversed transform leaves bin k at the scattered index, so expected bin k is
            // looked up there.
            const auto i = (std::size_t) qiv::splitFftInputIndex (k, log2n);
            error = std::max (error, std::abs (Complex (fusedRe[i], fusedIm[i]) - expected[(std::size_t) k]));
            plainError = std::max (plainError, std::abs (Complex (plainRe[i], plainIm[i]) - expected[(std::size_t) k]));
        }
        EXPECT_LT (error, 1e-14 * n) << "n = " << n;
        EXPECT_LT (plainError, 1e-14 * n) << "n = " << n;
    }
}
