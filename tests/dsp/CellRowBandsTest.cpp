// Detected cell bands in rows (consecutive steady cell bands filtering as one wavefront) against
// the same engine with the cells two to a register, where every band filters on its own: rows
// broken by a static band, a dynamic band, a Mid band and a cut, rows longer than a register and
// shorter, an auditioned band inside a row, a band whose own stage glides to a new frequency,
// releases, and blocks that split control periods.

#include "EngineTestSupport.h"
#include "LaneWidths.h"

#include <gtest/gtest.h>
#include <random>

namespace
{
using enginetest::Stereo;
constexpr double fs = 48000.0;

qiv::BandSettings cellBell (float freq, float q, float range, int route = 0)
{
    auto b = enginetest::band (0, freq, q, 0.0f, 1, route);
    b.spectral = true;
    b.threshold = -40.0f;
    b.range = range;
    b.attack = 2.0f;
    b.release = 40.0f;
    return b;
}

Stereo<double> burstsOfNoise (size_t n)
{
    Stereo<double> s (n);
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    for (size_t i = 0; i < n; ++i)
    {
        // Loud and quiet stretches, so that cells engage, release and come to rest.
        const double level = (i / 4000) % 3 == 2 ? 0.001 : 0.8;
        s.left[i] = dist (rng) * level;
        s.right[i] = dist (rng) * level * 0.7;
    }
    return s;
}
} // namespace

TEST (CellRowBands, RowsGiveTheSamplesOfBandByBand)
{
    qiv::BandSnapshot bands {};
    for (int b = 0; b < 6; ++b)  // a row of six
        bands[(size_t) b] = cellBell (150.0f * (float) (b + 1), 1.0f + 0.3f * (float) b, b % 2 == 0 ? -9.0f : 6.0f);
    bands[6] = enginetest::band (0, 1500.0f, 1.0f, 3.0f);  // static: ends the row
    for (int b = 7; b < 10; ++b)  // a row of three
        bands[(size_t) b] = cellBell (400.0f * (float) (b - 5), 2.0f, -12.0f);
    bands[10] = enginetest::band (0, 3000.0f, 2.0f, 0.0f);
    bands[10].dynamic = true;
    bands[10].threshold = -30.0f;
    bands[10].range = -6.0f;
    bands[11] = cellBell (5000.0f, 1.0f, -6.0f, 1);  // Mid: on its own
    bands[12] = cellBell (7000.0f, 0.7f, 9.0f);
    bands[13] = cellBell (9000.0f, 3.0f, -9.0f);
    bands[14] = enginetest::band (4, 12000.0f, 0.7f, 0.0f);  // a cut: never in a row
    for (int b = 15; b < 25; ++b)  // a row of ten: more than a register holds
        bands[(size_t) b] = cellBell (60.0f * (float) (b - 13), 1.5f, b % 3 == 0 ? 5.0f : -7.0f);
    auto moved = bands;
    moved[2].freq = 900.0f;  // the band's own stage glides while its cells run
    moved[8].spectral = false;  // its cells release within the row

    const auto input = burstsOfNoise (30000);
    auto run = [&] (int laneWidth, int cellLaneWidth, int blockSize) {
        auto engine = enginetest::makeEngine (fs);
        engine->laneWidth = laneWidth;
        engine->cellLaneWidth = cellLaneWidth;
        engine->editorShowing = true;
        engine->auditionBand = 4;
        auto out = input;
        const size_t half = out.size() / 2;
        Stereo<double> first (half), second (out.size() - half);
        std::copy (out.left.begin(), out.left.begin() + (long) half, first.left.begin());
        std::copy (out.right.begin(), out.right.begin() + (long) half, first.right.begin());
        std::copy (out.left.begin() + (long) half, out.left.end(), second.left.begin());
        std::copy (out.right.begin() + (long) half, out.right.end(), second.right.begin());
        enginetest::processInBlocks (*engine, first, bands, blockSize);
        enginetest::processInBlocks (*engine, second, moved, blockSize);
        first.left.insert (first.left.end(), second.left.begin(), second.left.end());
        first.right.insert (first.right.end(), second.right.begin(), second.right.end());
        std::vector<float> cellGains;
        for (int b = 0; b < qiv::numBands; ++b)
            for (int k = 0; k < qiv::numCells; ++k)
                cellGains.push_back (engine->meters.cellGainDb[b][k].load());
        return std::make_pair (first, cellGains);
    };

    // Two to a register the cells' audio runs band by band; four or eight, in rows.
    const int widest = qiv::widestLaneWidth();
    for (int blockSize : { 512, 100, 7 })
    {
        const auto byBand = run (2, 2, blockSize);
        for (int width : lanetest::cellLaneWidths())
        {
            if (width < 4)
                continue;
            SCOPED_TRACE (lanetest::laneName (width) + ", blocks of " + std::to_string (blockSize));
            const auto rows = run (widest, width, blockSize);
            for (size_t i = 0; i < input.size(); ++i)
            {
                ASSERT_EQ (rows.first.left[i], byBand.first.left[i]) << "sample " << i;
                ASSERT_EQ (rows.first.right[i], byBand.first.right[i]) << "sample " << i;
            }
            EXPECT_EQ (rows.second, byBand.second);
        }
    }
}
