// The detectors that run several bands to a register (two with SSE2, four with AVX2) against
// the one-band detector they replace, and the engine's own log2 that all of them use.

#include "EngineTestSupport.h"
#include "DetectorLaneKernel.h"
#include "GainComputerLanes.h"
#include "Dynamics.h"
#include "Lanes.h"
#include "Log2.h"
#include "LaneWidths.h"

#include <gtest/gtest.h>
#include <cmath>
#include <random>

using namespace enginetest;
using namespace lanetest;

namespace
{
/** Units in the last place between a and the exact-ish reference b. */
double ulpsBetween (double a, double b)
{
    const double ulp = std::nextafter (std::abs (b), INFINITY) - std::abs (b);
    return std::abs (a - b) / ulp;
}

/** Stereo noise whose level swells and fades, so that detectors cross their thresholds and knees. */
Stereo<double> swellingNoise (size_t n, double fs)
{
    Stereo<double> s (n);
    std::mt19937 rng (7);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    for (size_t i = 0; i < n; ++i)
    {
        const double swell = 0.02 + std::abs (std::sin (2.0 * pi * 3.0 * (double) i / fs));
        s.left[i] = dist (rng) * swell;
        s.right[i] = dist (rng) * swell * 0.6;
    }
    return s;
}
} // namespace

TEST (Log2, AgreesWithTheLibraryAndBetweenScalarAndPairs)
{
    std::mt19937_64 rng (3);
    std::uniform_real_distribution<double> exponent (std::log (1e-20), std::log (1e10));
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const double x = std::exp (exponent (rng));
        const double y = x * 1.37;
        const double scalar = qiv::log2Of (x);
        worst = std::max (worst, ulpsBetween (scalar, std::log2 (x)));
        alignas (16) double pair[2] = { x, y };
        qiv::log2Lanes (qiv::Lanes2::load (pair)).store (pair);
        ASSERT_EQ (pair[0], scalar) << x;
        ASSERT_EQ (pair[1], qiv::log2Of (y)) << y;
        double one = x;
        qiv::log2Lanes (qiv::Lanes1::load (&one)).store (&one);
        ASSERT_EQ (one, scalar) << x;
    }
    // Around 1 and the powers of two, where a table entry and the exponent nearly cancel or the
    // series is the whole result: small results must keep their own precision.
    for (double scale : { 1.0, 0.5, 8.0, 1.0 / 4096.0 })
        for (double d = 1e-12; d < 0.2; d *= 1.07)
            for (double x : { scale * (1.0 - d), scale * (1.0 + d) })
                worst = std::max (worst, ulpsBetween (qiv::log2Of (x), std::log2 (x)));
    EXPECT_LE (worst, 4.0);
    for (double x : { 1.0, 2.0, 0.5, 1024.0, 1.0 / 1024.0 })
        EXPECT_EQ (qiv::log2Of (x), std::log2 (x)) << x;
}

// A band the editor shows runs the one-band detector (it also writes the trace); unselected it
// runs in the shared lanes. Either way every output sample and gain must be the same.
TEST (DetectorLanes, GiveTheSameSamplesAsTheOneBandDetector)
{
    constexpr double fs = 48000.0;
    qiv::BandSnapshot bands {};
    bands[0] = band (0, 700.0f, 1.5f, 3.0f);                                 // Bell, stereo
    bands[1] = band (1, 200.0f, 0.8f, 0.0f, 1, 1);                           // Low Shelf, mid, idles at 0 dB
    bands[2] = band (2, 5000.0f, 1.0f, -2.0f, 1, 2);                         // High Shelf, side
    bands[3] = band (0, 2500.0f, 4.0f, 0.0f);                                // Bell that idles at 0 dB
    bands[4] = band (7, 1200.0f, 0.7f, 5.0f);                                // Tilt Shelf: no detector filter
    const float thresholds[] = { -30.0f, -36.0f, -42.0f, -28.0f, -33.0f };
    const float ranges[] = { -6.0f, 4.0f, -9.0f, -5.0f, 3.0f };
    for (int b = 0; b < 5; ++b)
    {
        auto& s = bands[(size_t) b];
        s.dynamic = true;
        s.threshold = thresholds[b];
        s.range = ranges[b];
        s.attack = 2.0f + (float) b;
        s.release = 40.0f + 10.0f * (float) b;
    }

    const auto input = swellingNoise (24000, fs);
    for (int width : laneWidths())
    {
    SCOPED_TRACE (laneName (width));
    auto lanes = makeEngine (fs);
    lanes->laneWidth = width;
    auto expected = input;
    processInBlocks (*lanes, expected, bands, 64);

    for (int shown = 0; shown < 5; ++shown)
    {
        auto oneBand = makeEngine (fs);
        oneBand->laneWidth = width;
        oneBand->editorShowing = true;
        oneBand->selectedBand = shown;
        auto out = input;
        processInBlocks (*oneBand, out, bands, 64);
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_EQ (out.left[i], expected.left[i]) << "band " << shown << " shown, sample " << i;
            ASSERT_EQ (out.right[i], expected.right[i]) << "band " << shown << " shown, sample " << i;
        }
        for (int b = 0; b < 5; ++b)
            EXPECT_EQ (oneBand->meters.bandGainDb[b].load(), lanes->meters.bandGainDb[b].load()) << b;
    }
    }
}

// All 32 bands dynamic on three routes, so that registers are full and part-filled: every lane
// width gives the scalar form's bits, also through a burst of huge samples that the detectors cap.
TEST (DetectorLanes, EveryLaneWidthGivesTheSamplesOfOneLane)
{
    constexpr double fs = 44100.0;
    qiv::BandSnapshot bands {};
    const int types[] = { 0, 1, 2, 7 };  // Bell, Low Shelf, High Shelf, Tilt Shelf
    for (int b = 0; b < qiv::numBands; ++b)
    {
        auto& s = bands[(size_t) b];
        s = band (types[b % 4], 40.0f * std::pow (2.0f, (float) b * 0.28f), 0.7f + 0.1f * (float) (b % 5),
                  (float) (b % 7) - 3.0f, 1, b % 5 == 1 ? 1 : (b % 5 == 3 ? 2 : 0));
        s.dynamic = true;
        s.threshold = -50.0f + (float) b;
        s.range = b % 3 == 0 ? 6.0f : -8.0f;
        s.attack = 1.0f + (float) (b % 4);
        s.release = 30.0f + 5.0f * (float) (b % 6);
    }
    auto input = swellingNoise (20000, fs);
    for (size_t i = 9000; i < 9040; ++i)
        input.left[i] = i % 2 == 0 ? 1e200 : -1e200;

    auto run = [&] (int width) {
        auto engine = makeEngine (fs);
        engine->laneWidth = width;
        auto out = input;
        processInBlocks (*engine, out, bands, 100);
        std::vector<double> gains;
        for (int b = 0; b < qiv::numBands; ++b)
            gains.push_back (engine->meters.bandGainDb[b].load());
        return std::make_pair (out, gains);
    };
    const auto one = run (1);
    for (int width : laneWidths())
    {
        const auto wide = run (width);
        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ (wide.first.left[i], one.first.left[i]) << laneName (width) << ", sample " << i;
            ASSERT_EQ (wide.first.right[i], one.first.right[i]) << laneName (width) << ", sample " << i;
        }
        EXPECT_EQ (wide.second, one.second) << laneName (width);
    }
    EXPECT_NE (one.second[5], 0.0);  // the detectors did move the bands
}

// The dynamic bands' knee (engine log2, one multiplication) against the shared one (library
// log10, one division): the same curve to a rounding or two.
TEST (DetectorLanes, BandKneeFollowsTheSharedKnee)
{
    for (double thresholdDb : { -60.0, -24.0, -3.0 })
    {
        const double thresholdPower = std::pow (10.0, thresholdDb / 10.0);
        for (double above = -3.0; above <= 15.0; above += 0.37)
        {
            const double power = std::pow (10.0, (thresholdDb + above) / 10.0);
            using L = qiv::Lanes1;
            EXPECT_NEAR (qiv::kneeAmountLanes (L { power }, L { thresholdPower }, L { thresholdPower * qiv::kneeTopRatio },
                                               L { thresholdDb / qiv::kneeWidthDb })
                             .v,
                         qiv::kneeAmount (power, thresholdPower, thresholdDb), 1e-13)
                << thresholdDb << " dB threshold, " << above << " dB above";
        }
    }
}

// Dynamic Bells in a row filter two at a time while a block's plan holds (blocks longer than
// one control interval) and one at a time at the start of every block: blocks of 16 take only
// the one-at-a-time path. Both must give the same samples, with ramps running, landing and at rest.
TEST (DetectorLanes, MovingBellsGiveTheSameSamplesInPairsAsOneByOne)
{
    constexpr double fs = 48000.0;
    qiv::BandSnapshot bands {};
    const float freqs[] = { 120.0f, 450.0f, 1800.0f, 6000.0f, 9000.0f };
    for (int b = 0; b < 5; ++b)
    {
        auto& s = bands[(size_t) b];
        s = band (0, freqs[b], 1.2f, b % 2 == 0 ? 4.0f : -3.0f);
        s.dynamic = b != 4;  // the last one is static but keeps gliding below
        // The first two never reach their threshold: their coefficients come to rest.
        s.threshold = b < 2 ? 10.0f : -34.0f + 2.0f * (float) b;
        s.range = b % 2 == 0 ? -7.0f : 5.0f;
        s.attack = 3.0f;
        s.release = 60.0f;
    }
    const auto input = swellingNoise (12000, fs);

    auto run = [&] (int blockSize) {
        auto engine = makeEngine (fs);
        auto out = input;
        auto settings = bands;
        for (size_t start = 0; start < out.size(); start += (size_t) blockSize)
        {
            // A gain change every 2048 samples keeps the static band's coefficients ramping too.
            settings[4].gain = (start / 2048) % 2 == 0 ? 2.0f : -2.0f;
            const int n = (int) std::min<size_t> ((size_t) blockSize, out.size() - start);
            double* ch[2] = { out.left.data() + start, out.right.data() + start };
            qiv::processCore (*engine, ch, 2, n, settings, false, 0, nullptr, nullptr, false);
        }
        return out;
    };
    const auto oneByOne = run (16);
    const auto paired = run (512);
    for (size_t i = 0; i < oneByOne.size(); ++i)
    {
        ASSERT_EQ (paired.left[i], oneByOne.left[i]) << "sample " << i;
        ASSERT_EQ (paired.right[i], oneByOne.right[i]) << "sample " << i;
    }
}
