// Cell bands among other bands in the engine: their cells' control runs for every cell band
// before any band filters, band after band in the lanes. Whatever the mix (stereo, mid and side
// cell bands, dynamic and static Bells, a shelf and a cut between them), a cell band that moves
// (its detectors ramp), stops being a cell band (its cells release to 0 and stop), is disabled
// (fades out and is skipped) or auditioned, must give the samples of one lane, where each band's
// cells run sample by sample, at every lane width and host block size; so must stereo cell bands
// that long blocks take over many control periods at once.

#include "EngineTestSupport.h"
#include "LaneWidths.h"

#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace enginetest;

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

qiv::BandSettings cellBand (float freq, float q, float threshold, float range, int route = qiv::routeStereo)
{
    auto b = band (0, freq, q, 2.0f, 1, route);
    b.spectral = true;
    b.threshold = threshold;
    b.range = range;
    b.attack = 2.0f;
    b.release = 30.0f;
    return b;
}

struct Change
{
    size_t at;
    qiv::BandSnapshot bands;
    int audition = -1;
};

/** Changes over time, each made to the one before. */
struct Changes
{
    std::vector<Change> list;

    explicit Changes (const qiv::BandSnapshot& first) : list { { 0, first } } {}

    template <typename Edit>
    void then (size_t at, Edit edit)
    {
        auto c = list.back();
        c.at = at;
        edit (c);
        list.push_back (c);
    }
};

std::vector<Change> mixedChanges()
{
    qiv::BandSnapshot a {};
    a[0] = cellBand (120.0f, 1.0f, -40.0f, -9.0f);
    a[1] = band (1, 200.0f, 0.7f, 3.0f);  // a shelf between cell bands
    a[2] = cellBand (700.0f, 2.0f, -30.0f, 6.0f);
    a[3] = cellBand (1500.0f, 0.8f, -50.0f, -18.0f, qiv::routeMid);
    a[4] = band (0, 2500.0f, 1.0f, -4.0f);  // a dynamic Bell
    a[4].dynamic = true;
    a[4].threshold = -30.0f;
    a[5] = cellBand (3000.0f, 1.5f, -20.0f, 12.0f, qiv::routeSide);
    a[6] = band (3, 40.0f, 0.7f, 0.0f, 2);  // a static cut
    a[7] = cellBand (9000.0f, 0.5f, -60.0f, -24.0f);
    for (int b = 8; b < 14; ++b)
        a[(size_t) b] = cellBand (250.0f * (float) (b - 6), 1.0f + 0.2f * (float) b, -35.0f, b % 2 == 0 ? -6.0f : 4.0f);

    Changes changes (a);
    changes.then (3000, [] (Change& c) { c.bands[2].freq = 900.0f; c.bands[9].q = 3.0f; });  // detectors ramp
    changes.then (6000, [] (Change& c) { c.bands[3].spectral = false; });                     // cells release, then stop
    changes.then (8000, [] (Change& c) { c.bands[8].enabled = false; c.audition = 10; });     // fades out, skipped
    changes.then (11000, [] (Change& c) { c.bands[3].spectral = true; c.bands[8].enabled = true; c.audition = -1; });
    return changes.list;
}

std::vector<Change> steadyStereoChanges()
{
    // Stereo cell bands in rows that long blocks take together: a static shelf and a gliding Bell
    // split them into rows, and a row of nine fills more than one register at every width.
    qiv::BandSnapshot a {};
    for (int b = 0; b < 16; ++b)
        a[(size_t) b] = cellBand (90.0f * (float) (b + 1), 0.8f + 0.15f * (float) b, b % 3 == 0 ? -45.0f : -30.0f,
                                  b % 2 == 0 ? -8.0f : 5.0f);
    a[4] = band (1, 300.0f, 0.7f, 3.0f);    // a static shelf between cell bands
    a[10] = band (0, 4000.0f, 1.2f, 2.0f);  // a Bell whose gain glides
    Changes changes (a);
    changes.then (2500, [] (Change& c) { c.bands[10].gain = -6.0f; });                        // the Bell glides
    changes.then (4100, [] (Change& c) { c.bands[2].freq = 500.0f; c.bands[12].q = 2.5f; });  // detectors ramp
    changes.then (6000, [] (Change& c) { c.bands[6].spectral = false; c.bands[6].release = 3.0f; });  // cells stop mid-block
    changes.then (11000, [] (Change& c) { c.bands[7].enabled = false; });                     // fades out, skipped
    changes.then (13000, [] (Change& c) { c.bands[6].spectral = true; c.bands[7].enabled = true; });
    return changes.list;
}

/** The signal through an engine in blocks of the given sizes in turn. */
Stereo<double> run (const std::vector<Change>& changes, Stereo<double> signal, int laneWidth,
                    const std::vector<int>& blockSizes, int cellLaneWidth = 0)
{
    auto engine = makeEngine (48000.0);
    engine->laneWidth = laneWidth;
    if (cellLaneWidth > 0)
        engine->cellLaneWidth = cellLaneWidth;
    size_t c = 0;
    for (size_t start = 0, block = 0; start < signal.size(); ++block)
    {
        while (c + 1 < changes.size() && changes[c + 1].at <= start)
            ++c;
        size_t n = std::min ((size_t) blockSizes[block % blockSizes.size()], signal.size() - start);
        if (c + 1 < changes.size())
            n = std::min (n, changes[c + 1].at - start);
        engine->auditionBand = changes[c].audition;
        double* ch[2] = { signal.left.data() + start, signal.right.data() + start };
        qiv::processCore (*engine, ch, 2, (int) n, changes[c].bands, false, 0, nullptr, nullptr, false);
        start += n;
    }
    return signal;
}

Stereo<double> run (const std::vector<Change>& changes, Stereo<double> signal, int laneWidth, int blockSize,
                    int cellLaneWidth = 0)
{
    return run (changes, std::move (signal), laneWidth, std::vector<int> { blockSize }, cellLaneWidth);
}

/** The first sample at which out and reference differ in any bit, or their length. */
size_t firstDifference (const Stereo<double>& out, const Stereo<double>& reference)
{
    size_t i = 0;
    while (i < out.size() && sameBits (out.left[i], reference.left[i]) && sameBits (out.right[i], reference.right[i]))
        ++i;
    return i;
}
} // namespace

TEST (CellBandsInTheEngine, AMixOfCellBandsAndOtherBandsGivesTheOneLaneSamplesAtEveryWidthAndBlockSize)
{
    const auto changes = mixedChanges();
    const auto input = enginetest::noiseInStretches (14000, 21, 2000, 0.5, 1e-3);  // quiet stretches: the cells release
    const auto reference = run (changes, input, 1, qiv::controlInterval);
    EXPECT_NE (reference.left, input.left);
    for (int width : lanetest::laneWidths())
        for (int size : { 1, 16, 17, 512 })
        {
            const auto out = run (changes, input, width, size);
            EXPECT_EQ (firstDifference (out, reference), input.size()) << lanetest::laneName (width) << ", blocks of " << size;
        }
}

TEST (CellBandsInTheEngine, StereoCellBandsOverLongBlocksGiveTheOneLaneSamplesAtEveryWidthAndBlockSize)
{
    // Long blocks run many control periods in two passes, the cells' bands included; a band that
    // stops fitting on the way (its cells stop, it fades out) ends such a run mid-block.
    const auto changes = steadyStereoChanges();
    const auto input = enginetest::noiseInStretches (16000, 5, 1700, 0.5, 1e-4);
    const auto reference = run (changes, input, 1, qiv::controlInterval);
    EXPECT_NE (reference.left, input.left);
    for (int width : lanetest::cellLaneWidths())
        for (int size : { 16, 200, 512, 1024 })
        {
            // Four or eight cells to a register where the band lanes are the widest.
            const auto out = run (changes, input, width >= 4 ? qiv::widestLaneWidth() : width, size, width);
            EXPECT_EQ (firstDifference (out, reference), input.size()) << lanetest::laneName (width) << ", blocks of " << size;
        }
    // Long blocks between short ones: what a run keeps of the cells' control from period to period
    // must not outlive it, since the short blocks move the same cells in between.
    for (int width : lanetest::cellLaneWidths())
    {
        const auto out = run (changes, input, width >= 4 ? qiv::widestLaneWidth() : width, { 512, 40, 300, 7 }, width);
        EXPECT_EQ (firstDifference (out, reference), input.size()) << lanetest::laneName (width) << ", mixed blocks";
    }
}
