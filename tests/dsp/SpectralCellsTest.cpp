// The nine spectral cells of a Bell band: their layout around the band, their gains at full
// engagement, which cell a tone moves, their release, and the whole band through the engine.

#include "DetectorTestSupport.h"
#include "Dynamics.h"
#include "SpectralCells.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace enginetest;
using namespace detectortest;

namespace
{
qiv::CellDynamics dynamicsOf (float thresholdDb, float rangeDb, bool engaged = true)
{
    qiv::CellDynamics d;
    d.thresholdDb = thresholdDb;
    d.rangeDb = rangeDb;
    d.thresholdPower = qiv::thresholdPowerOf (thresholdDb);
    d.attackCoeff = qiv::attackCoefficient (10.0f, fs);
    d.releaseCoeff = qiv::releaseCoefficient (100.0f, fs);
    d.powerCoeff = qiv::detectorPowerCoefficient (fs);
    d.engaged = engaged;
    return d;
}

/** Drives the cells as the band path does: a layout and designs every 16 samples, then 16 ticks. */
template <typename Source>
void drive (qiv::SpectralCells& cells, double freq, double q, const qiv::CellDynamics& dyn, size_t samples, Source&& source)
{
    for (size_t i = 0; i < samples; ++i)
    {
        if (i % 16 == 0)
            qiv::updateSpectralCells (cells, freq, q, fs, dyn.engaged);
        if (! cells.active)
            continue;
        double d0, d1;
        source (i, d0, d1);
        double y0 = d0, y1 = d1;
        qiv::tickSpectralCells (cells, d0, d1, y0, y1, dyn);
    }
}

/** The cells' combined response at freq as their peaks now stand (after their ramps). */
double cellsResponseDb (const qiv::SpectralCells& cells, double freq)
{
    double db = 0.0;
    for (const auto& c : cells.cell)
        db += toDb (qiv::biquadMagnitude (c.peak[0].target, freq, fs));
    return db;
}
} // namespace

TEST (SpectralCells, LayOutAroundTheBand)
{
    auto cells = std::make_unique<qiv::SpectralCells>();
    qiv::updateSpectralCells (*cells, 1000.0, 1.0, fs, true);

    const double h = std::asinh (0.5) / std::log (2.0);
    EXPECT_NEAR (h, 0.6942, 1e-4);
    const double weights[9] = { 0.2231, 0.4301, 0.6873, 0.9105, 1.0, 0.9105, 0.6873, 0.4301, 0.2231 };
    for (int k = 0; k < 9; ++k)
    {
        const auto& c = cells->cell[k];
        EXPECT_NEAR (c.centreFreq, 1000.0 * std::pow (2.0, (k - 4) * 0.25 * h), 1e-9) << k;
        EXPECT_EQ (c.cellQ, 4.0) << k;
        EXPECT_NEAR (c.weight, weights[k], 1e-4) << k;
    }
    EXPECT_NEAR (cells->cell[0].centreFreq, 618.0, 0.5);
    EXPECT_NEAR (cells->cell[8].centreFreq, 1618.0, 0.5);
    EXPECT_NEAR (cells->norm, 2.3415, 1e-3);

    // The extremes of Q: cells of Q 0.5 spread over two decades; cells of Q 40 are designed at Q 20.
    auto wide = std::make_unique<qiv::SpectralCells>();
    qiv::updateSpectralCells (*wide, 1000.0, 0.1, fs, true);
    EXPECT_EQ (wide->cell[0].cellQ, 0.5);
    EXPECT_NEAR (wide->cell[0].centreFreq, 99.0, 1.0);
    EXPECT_NEAR (wide->cell[8].centreFreq, 10100.0, 100.0);

    auto narrow = std::make_unique<qiv::SpectralCells>();
    qiv::updateSpectralCells (*narrow, 1000.0, 20.0, fs, true);
    EXPECT_EQ (narrow->cell[4].cellQ, 40.0);
    EXPECT_NEAR (narrow->norm, 4.58, 0.01);
    EXPECT_EQ (narrow->cell[4].detector[0].current, qiv::designBiquad (6, 1000.0, 20.0, 0.0, fs));
}

/** The overlap normalisation is the largest pile, over the cells' centres, of every cell's +1 dB
    Bell weighted, and at least 1; each cell's response at the band is its Bell there. Worked out
    here point by point, bit for bit, over bands whose cells spread freely, sit on one another at
    10 Hz or 0.45·fs, and a band frequency that the middle cell cannot reach. */
TEST (SpectralCells, NormIsTheLargestWeightedPileAtAnyCellCentre)
{
    struct Band
    {
        double freq, q, rate;
    };
    const Band bands[] = { { 1000.0, 1.0, 48000.0 }, { 1000.0, 20.0, 48000.0 }, { 37.0, 0.1, 48000.0 },
                           { 12.0, 0.3, 44100.0 },   { 21000.0, 0.2, 48000.0 }, { 21500.0, 2.0, 48000.0 },
                           { 44000.0, 0.7, 96000.0 }, { 8.0, 1.0, 48000.0 }, { 30000.0, 0.5, 48000.0 } };
    for (const auto& band : bands)
    {
        auto cells = std::make_unique<qiv::SpectralCells>();
        qiv::updateSpectralCells (*cells, band.freq, band.q, band.rate, true);
        qiv::BiquadCoeffs bell[qiv::numCells];
        for (int k = 0; k < qiv::numCells; ++k)
            bell[k] = qiv::designBiquad (qiv::typeBell, cells->cell[k].centreFreq, cells->cell[k].cellQ, 1.0, band.rate);
        double norm = 1.0;
        for (int j = 0; j < qiv::numCells; ++j)
        {
            double pile = 0.0;
            for (int k = 0; k < qiv::numCells; ++k)
                pile += cells->cell[k].weight * toDb (qiv::biquadMagnitude (bell[k], cells->cell[j].centreFreq, band.rate));
            norm = std::max (norm, pile);
        }
        const std::string where = std::to_string (band.freq) + " Hz, Q " + std::to_string (band.q) + ", "
                                  + std::to_string (band.rate) + " Hz";
        EXPECT_EQ (cells->norm, norm) << where;
        for (int k = 0; k < qiv::numCells; ++k)
            EXPECT_EQ (cells->centreResponseDb[k], toDb (qiv::biquadMagnitude (bell[k], band.freq, band.rate)))
                << where << ", cell " << k;
    }
}

TEST (SpectralCells, LayoutFollowsMovesAboveOnePartPerMillionAndEveryRateChange)
{
    auto cells = std::make_unique<qiv::SpectralCells>();
    qiv::updateSpectralCells (*cells, 1000.0, 1.0, fs, true);
    const double centre = cells->cell[0].centreFreq;

    qiv::updateSpectralCells (*cells, 1000.0005, 1.0, fs, true);  // 0.5 ppm
    EXPECT_EQ (cells->cell[0].centreFreq, centre);
    qiv::updateSpectralCells (*cells, 1000.002, 1.0, fs, true);  // 2 ppm
    EXPECT_NE (cells->cell[0].centreFreq, centre);

    const auto detectorBefore = cells->cell[4].detector[0].target;
    qiv::updateSpectralCells (*cells, 1000.002, 1.0, 44100.0, true);
    EXPECT_NE (cells->cell[4].detector[0].target, detectorBefore);
    EXPECT_EQ (cells->lastSampleRate, 44100.0);
}

TEST (SpectralCells, FullEngagementSharesTheRangeByWeightAndReachesIt)
{
    // White noise 40 dB over a threshold of −60 dB puts every cell far above its knee.
    for (const float range : { -6.0f, 6.0f })
    {
        auto cells = std::make_unique<qiv::SpectralCells>();
        const auto dyn = dynamicsOf (-60.0f, range);
        std::mt19937 rng (5);
        std::uniform_real_distribution<double> white (-0.5, 0.5);
        drive (*cells, 1000.0, 1.0, dyn, 48000, [&] (size_t, double& d0, double& d1) {
            d0 = white (rng);
            d1 = white (rng);
        });
        qiv::updateSpectralCells (*cells, 1000.0, 1.0, fs, true);

        for (int k = 0; k < 9; ++k)
            EXPECT_NEAR (cells->cell[k].gainDb, range * cells->cell[k].weight / cells->norm, 1e-9) << k;
        if (range < 0)
        {
            EXPECT_NEAR (cells->cell[0].gainDb, -0.57, 0.005);
            EXPECT_NEAR (cells->cell[1].gainDb, -1.10, 0.005);
        }
        EXPECT_NEAR (cells->gainSumDb, range, 1e-9);
        EXPECT_NEAR (cellsResponseDb (*cells, 1000.0), range, 0.05);
    }
}

TEST (SpectralCells, AToneAtOneCellMovesThatCellMostAndItsNeighboursLessByDistance)
{
    // Engagement (gain over the cell's full share) falls off on both sides of the tone's cell,
    // because the cells' band-passes overlap.
    for (const int toneCell : { 0, 3, 4, 8 })
    {
        auto cells = std::make_unique<qiv::SpectralCells>();
        const auto dyn = dynamicsOf (-36.0f, -6.0f);
        qiv::updateSpectralCells (*cells, 1000.0, 1.0, fs, true);
        const double toneFreq = cells->cell[toneCell].centreFreq;
        const double amplitude = amplitudeForLevel (-30.0);
        drive (*cells, 1000.0, 1.0, dyn, 48000, [&] (size_t i, double& d0, double& d1) {
            d0 = d1 = amplitude * std::sin (2.0 * pi * toneFreq * (double) i / fs);
        });

        double engagement[9];
        for (int k = 0; k < 9; ++k)
            engagement[k] = cells->cell[k].gainDb / (-6.0 * cells->cell[k].weight / cells->norm);
        EXPECT_NEAR (engagement[toneCell], 0.5, 0.05) << toneCell;  // 6 dB into the 12 dB knee
        for (int k = 0; k < 9; ++k)
        {
            // Levels fall strictly with distance; engagement too until it reaches 0 below the threshold.
            const int nearer = k < toneCell ? k + 1 : k - 1;
            if (k == toneCell)
                continue;
            EXPECT_LT (cells->cell[k].envelope, cells->cell[nearer].envelope) << toneCell << " " << k;
            EXPECT_TRUE (engagement[k] < engagement[nearer] || engagement[nearer] == 0.0) << toneCell << " " << k;
        }
        for (const int neighbour : { toneCell - 1, toneCell + 1 })
            if (neighbour >= 0 && neighbour < 9)
                EXPECT_GT (engagement[neighbour], 0.1) << toneCell;  // the cells overlap: never alone
    }
}

TEST (SpectralCells, ReleaseToZeroThenStopAndAZeroRangeNeverFilters)
{
    auto cells = std::make_unique<qiv::SpectralCells>();
    auto dyn = dynamicsOf (-60.0f, -6.0f);
    drive (*cells, 1000.0, 1.0, dyn, 9600, [] (size_t i, double& d0, double& d1) { d0 = d1 = std::sin (0.13 * (double) i); });
    ASSERT_TRUE (cells->active);

    dyn.engaged = false;
    size_t activeFor = 0;
    for (size_t block = 0; block < 6000 && cells->active; ++block, activeFor += 16)
        drive (*cells, 1000.0, 1.0, dyn, 16, [] (size_t i, double& d0, double& d1) { d0 = d1 = std::sin (0.13 * (double) i); });
    EXPECT_FALSE (cells->active);
    for (const auto& c : cells->cell)
        EXPECT_LE (std::abs (c.gainDb), 1e-7);
    // A 100 ms release from at most 2.6 dB to 1e-7 dB takes about 1.7 s.
    EXPECT_GT (activeFor, (size_t) (1.5 * fs));
    EXPECT_LT (activeFor, (size_t) (2.0 * fs));

    auto flat = std::make_unique<qiv::SpectralCells>();
    const auto zeroRange = dynamicsOf (-60.0f, 0.0f);
    bool changed = false;
    for (size_t i = 0; i < 4800; ++i)
    {
        if (i % 16 == 0)
            qiv::updateSpectralCells (*flat, 1000.0, 1.0, fs, true);
        const double x = std::sin (0.13 * (double) i);
        double y0 = x, y1 = x;
        qiv::tickSpectralCells (*flat, x, x, y0, y1, zeroRange);
        changed = changed || y0 != x || y1 != x;
    }
    EXPECT_FALSE (changed);
}

TEST (SpectralBand, ActsThroughItsCellsInTheEngineAndMetersThem)
{
    // A spectral Bell on loud noise: the meter shows the range, each cell its share, and the
    // band's own gain stays where its settings put it.
    qiv::BandSnapshot bands {};
    bands[3] = dynamicBell (1000.0f, 1.0f);
    bands[3].dynamic = false;
    bands[3].spectral = true;
    bands[3].threshold = -70.0f;
    auto engine = makeEngine (fs);

    Stereo<double> signal (48000);
    std::mt19937 rng (8);
    std::uniform_real_distribution<double> white (-0.5, 0.5);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        signal.left[i] = white (rng);
        signal.right[i] = white (rng);
    }
    runWithSidechain (*engine, signal, bands, sidechainRecord (0));

    EXPECT_NEAR (engine->meters.bandGainDb[3].load(), -6.0, 1e-4);
    EXPECT_EQ (engine->bands[3].dynamicGainDb, 0.0);
    for (int k = 0; k < 9; ++k)
        EXPECT_NEAR (engine->meters.cellGainDb[3][k].load(), -6.0 * engine->bands[3].cells.cell[k].weight / engine->bands[3].cells.norm,
                     1e-4)
            << k;

    // The band's response at its frequency, measured with a quiet probe against a loud detector
    // signal on the sidechain, is the range.
    auto probe = sine<double> (48000, 1000.0, fs, 1e-4);
    const auto input = probe;
    Stereo<double> loud (48000);
    for (size_t i = 0; i < loud.size(); ++i)
    {
        loud.left[i] = white (rng);
        loud.right[i] = white (rng);
    }
    runWithSidechain (*engine, probe, bands, sidechainRecord (2, 1.0f), &loud);
    const size_t n = probe.size();
    EXPECT_NEAR (toDb (fitAmplitude (probe.left, n - 9600, n, 1000.0, fs) / fitAmplitude (input.left, n - 9600, n, 1000.0, fs)),
                 -6.0, 0.1);

    // Switched to a Low Shelf, the cells release while still filtering, then stop.
    bands[3].type = 1;
    auto quiet = sine<double> (4800, 1000.0, fs, 0.0);
    runWithSidechain (*engine, quiet, bands, sidechainRecord (0));
    EXPECT_TRUE (engine->bands[3].cells.active);
    auto longQuiet = sine<double> (144000, 1000.0, fs, 0.0);
    runWithSidechain (*engine, longQuiet, bands, sidechainRecord (0));
    EXPECT_FALSE (engine->bands[3].cells.active);
}

TEST (SpectralCells, RunOverManySamplesEqualsTheSampleBySampleChain)
{
    // Cells engaged and releasing, gains and layouts moving, both channels different.
    auto perSample = std::make_unique<qiv::SpectralCells>();
    auto perRun = std::make_unique<qiv::SpectralCells>();
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> white (-0.5, 0.5);
    for (int step = 0; step < 3000; ++step)
    {
        const double freq = 800.0 + 0.3 * step;
        const auto dyn = dynamicsOf (-40.0f, step < 2000 ? -9.0f : 4.0f, step % 700 < 500);
        qiv::updateSpectralCells (*perSample, freq, 1.5, fs, dyn.engaged);
        qiv::updateSpectralCells (*perRun, freq, 1.5, fs, dyn.engaged);
        double detector[16][2], audio[16][2], expected[16][2];
        for (int i = 0; i < 16; ++i)
        {
            detector[i][0] = white (rng) * (step % 300 < 150 ? 1.0 : 0.01);
            detector[i][1] = white (rng) * 0.3;
            audio[i][0] = expected[i][0] = white (rng);
            audio[i][1] = expected[i][1] = white (rng);
        }
        const int length = 1 + step % 16;
        for (int i = 0; i < length; ++i)
            qiv::tickSpectralCells (*perSample, detector[i][0], detector[i][1], expected[i][0], expected[i][1], dyn);
        qiv::runSpectralCells (*perRun, detector, audio, length, dyn);
        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (audio[i][0], expected[i][0]) << step << " " << i;
            ASSERT_EQ (audio[i][1], expected[i][1]) << step << " " << i;
        }
    }
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_EQ (perRun->cell[k].gainDb, perSample->cell[k].gainDb) << k;
        EXPECT_EQ (perRun->cell[k].envelope, perSample->cell[k].envelope) << k;
    }
}

TEST (SpectralCells, GuardFlushesTinyAndClearsNonFiniteStatesAsEachStageDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // (s1, s2) pairs: ordinary, tiny on one side, at the flush bound, non-finite on either side, negative zero.
    const double states[][2] = { { 0.5, -0.25 }, { 1e-26, 0.3 }, { -0.3, -1e-26 }, { 1e-25, -1e-25 },
                                 { inf, 0.1 },   { 0.1, -inf },  { nan, 0.2 },    { -0.0, 1e300 } };
    constexpr int numStates = (int) (sizeof states / sizeof states[0]);

    auto cells = std::make_unique<qiv::SpectralCells>();
    std::vector<qiv::SmoothedBiquad> expected;
    int n = 0;
    for (auto& c : cells->cell)
        for (auto* stages : { c.detector, c.peak })
            for (int ch = 0; ch < 2; ++ch, ++n)
            {
                stages[ch].s1 = states[n % numStates][0];
                stages[ch].s2 = states[n % numStates][1];
                expected.push_back (stages[ch]);
                expected.back().guardStates();
            }
    qiv::guardSpectralCells (*cells);

    n = 0;
    for (auto& c : cells->cell)
        for (auto* stages : { c.detector, c.peak })
            for (int ch = 0; ch < 2; ++ch, ++n)
            {
                // Bit for bit: a flushed state is +0.
                EXPECT_EQ (std::signbit (stages[ch].s1), std::signbit (expected[(size_t) n].s1)) << n;
                EXPECT_EQ (std::signbit (stages[ch].s2), std::signbit (expected[(size_t) n].s2)) << n;
                EXPECT_EQ (stages[ch].s1, expected[(size_t) n].s1) << n;
                EXPECT_EQ (stages[ch].s2, expected[(size_t) n].s2) << n;
            }
}
