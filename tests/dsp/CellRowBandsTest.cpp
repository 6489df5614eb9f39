// Detected cell bands in rows (consecutive steady cell bands filtering as one wavefront) against
// the same engine with the cells two to a register, where every band filters on its own: rows
// broken by a static band, a dynamic band, a Mid band and a cut, rows longer than a register and
// shorter, an auditioned band inside a row, a band whose own stage glides to a new frequency,
// releases, and blocks that split control periods.

#include "EngineTestSupport.h"
#include "LaneWidths.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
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

    // Loud and quiet stretches, so that cells engage, release and come to rest.
    const auto input = enginetest::noiseInStretches (30000, 5, 4000, 0.4, 0.0005, 0.7);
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

TEST (CellRowBands, CellsDecayingIntoSilenceAreGuardedAsSampleBySample)
{
    // Loud noise, then silence long enough for the cells' detector and peak states to decay past
    // the flush bound: where the cells' control and rows run (two, four, eight to a register) the
    // states are guarded at other points of the sub-block than where the chain runs sample by
    // sample, and must still hold the same bits at every period's end, as must the samples.
    qiv::BandSnapshot bands {};
    for (int b = 0; b < 12; ++b)
        bands[(size_t) b] = cellBell (120.0f * (float) (b + 1), 0.8f + 0.2f * (float) b, b % 2 == 0 ? -9.0f : 6.0f);
    bands[12] = enginetest::band (0, 1500.0f, 1.0f, 3.0f);  // static: ends the row
    for (int b = 13; b < 20; ++b)
        bands[(size_t) b] = cellBell (300.0f * (float) (b - 11), 2.0f, -12.0f);

    Stereo<double> input (60000);
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    for (size_t i = 0; i < 6000; ++i)
    {
        input.left[i] = dist (rng) * 0.9;
        input.right[i] = dist (rng) * 0.6;
    }

    struct Run
    {
        Stereo<double> out;
        std::vector<double> states;  // every cell stage's two states, band by band
    };
    auto run = [&] (int cellLaneWidth, int blockSize) {
        auto engine = enginetest::makeEngine (fs);
        engine->laneWidth = qiv::widestLaneWidth();
        engine->cellLaneWidth = cellLaneWidth;
        Run r { input, {} };
        enginetest::processInBlocks (*engine, r.out, bands, blockSize);
        for (const auto& band : engine->bands)
            for (const auto& c : band.cells.cell)
                for (const auto* pair : { c.detector, c.peak })
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        r.states.push_back (pair[ch].s1);
                        r.states.push_back (pair[ch].s2);
                    }
        return r;
    };
    auto bits = [] (double x) {
        std::uint64_t b;
        std::memcpy (&b, &x, sizeof b);
        return b;
    };

    for (int blockSize : { 512, 7 })
    {
        const auto chain = run (1, blockSize);
        int flushed = 0;  // states the guard has brought to +0 by the end
        for (double s : chain.states)
            flushed += bits (s) == 0;
        ASSERT_GT (flushed, 0) << "the silence is too short to reach the flush bound";
        for (int width : lanetest::cellLaneWidths())
        {
            if (width < 2)
                continue;
            SCOPED_TRACE (lanetest::laneName (width) + ", blocks of " + std::to_string (blockSize));
            const auto lanes = run (width, blockSize);
            for (size_t i = 0; i < input.size(); ++i)
            {
                ASSERT_EQ (bits (lanes.out.left[i]), bits (chain.out.left[i])) << "sample " << i;
                ASSERT_EQ (bits (lanes.out.right[i]), bits (chain.out.right[i])) << "sample " << i;
            }
            for (size_t i = 0; i < chain.states.size(); ++i)
                ASSERT_EQ (bits (lanes.states[i]), bits (chain.states[i]))
                    << "state " << i << ": " << lanes.states[i] << " against " << chain.states[i];
        }
    }
}
