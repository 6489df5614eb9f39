// The static bands' wavefront (consecutive sections with both channels to a register, section j
// on sample n − j) against the plain loop it replaces: each sample through each section in turn, one
// channel at a time, for every lane width, section counts that fill registers wholly and
// partly, runs shorter than a register's fill, and bands with mid and side coding between.
// Runs that span several control periods guard the states at each period's end, as the plain
// loop does between periods: tiny states flushed, non-finite ones cleared.

#include "FilterDesign.h"
#include "LaneWidths.h"
#include "PackedBands.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct Chain
{
    std::vector<std::unique_ptr<qiv::BandState>> bands;
    std::vector<int> routes;
};

/** Bells and shelves with states already moving; every fifth band mid, every seventh side. */
Chain makeChain (int numBands, unsigned seed)
{
    Chain chain;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int b = 0; b < numBands; ++b)
    {
        auto band = std::make_unique<qiv::BandState>();
        const auto c = qiv::designBiquad (b % 3, 40.0 * std::pow (400.0, unit (rng)), 0.5 + 3.0 * unit (rng),
                                          -12.0 + 24.0 * unit (rng), 48000.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            band->main[ch].setTarget (c);
            band->main[ch].s1 = unit (rng) - 0.5;
            band->main[ch].s2 = unit (rng) - 0.5;
        }
        chain.routes.push_back (b % 5 == 4 ? qiv::routeMid : (b % 7 == 6 ? qiv::routeSide : qiv::routeStereo));
        chain.bands.push_back (std::move (band));
    }
    return chain;
}

/** The plain loop: per sample, each band in turn, coded by its route; with a guard grid, every
    stage's states are guarded after the samples it names. */
void runPlain (Chain& chain, double (*pairs)[2], int length, qiv::GuardGrid guard = {})
{
    for (int k = 0; k < length; ++k)
    {
        if (guard.first >= 0 && k > guard.first && (k - guard.first - 1) % qiv::controlInterval == 0)
            for (auto& band : chain.bands)
                for (auto& stage : band->main)
                    stage.guardStates();
        double x0 = pairs[k][0], x1 = pairs[k][1];
        for (size_t b = 0; b < chain.bands.size(); ++b)
        {
            auto& stages = chain.bands[b]->main;
            const int route = chain.routes[b];
            if (route == qiv::routeStereo)
            {
                x0 = stages[0].process (x0);
                x1 = stages[1].process (x1);
                continue;
            }
            const double coded = route == qiv::routeMid ? (x0 + x1) * 0.5 : (x0 - x1) * 0.5;
            const double y = stages[0].process (coded);
            stages[1].process (coded);
            const double other = route == qiv::routeMid ? (x0 - x1) * 0.5 : (x0 + x1) * 0.5;
            if (route == qiv::routeMid)
            {
                x0 = y + other;
                x1 = y - other;
            }
            else
            {
                x0 = other + y;
                x1 = other - y;
            }
        }
        pairs[k][0] = x0;
        pairs[k][1] = x1;
    }
    if (guard.first >= 0 && length > guard.first && (length - guard.first - 1) % qiv::controlInterval == 0)
        for (auto& band : chain.bands)
            for (auto& stage : band->main)
                stage.guardStates();
}

/** The same bits, or both NaN (which NaN comes out depends on the operands' order, not on the
    arithmetic). */
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0 || (std::isnan (a) && std::isnan (b)); }

/** States near the flush threshold, some above and some below, ringing out on silence. */
void makeStatesTiny (Chain& chain, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> exponent (-27.0, -23.0);
    for (auto& band : chain.bands)
        for (auto& stage : band->main)
        {
            stage.s1 = std::pow (10.0, exponent (rng)) * (rng() % 2 == 0 ? 1.0 : -1.0);
            stage.s2 = std::pow (10.0, exponent (rng)) * (rng() % 2 == 0 ? 1.0 : -1.0);
        }
}
} // namespace

TEST (PackedBands, WavefrontGivesThePlainLoopsSamplesAndStatesAtEveryWidth)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    for (int width : lanetest::laneWidths())
        for (int numBands : { 1, 3, 4, 5, 8, 9, 13, 32 })
            for (int length : { 1, 2, 3, 5, 8, 16 })
            {
                SCOPED_TRACE (lanetest::laneName (width) + ", " + std::to_string (numBands) + " bands, "
                              + std::to_string (length) + " samples");
                auto plain = makeChain (numBands, (unsigned) numBands);
                auto packedChain = makeChain (numBands, (unsigned) numBands);
                auto packed = std::make_unique<qiv::PackedBands>();
                for (size_t b = 0; b < packedChain.bands.size(); ++b)
                    ASSERT_TRUE (packed->add (*packedChain.bands[b], packedChain.routes[b], qiv::typeBell));

                for (int run = 0; run < 3; ++run)
                {
                    double expected[16][2], got[16][2];
                    for (int k = 0; k < length; ++k)
                        for (int c = 0; c < 2; ++c)
                            expected[k][c] = got[k][c] = noise (rng);
                    runPlain (plain, expected, length);
                    packed->filter (got, length, 0, packed->size(), width);
                    for (int k = 0; k < length; ++k)
                    {
                        ASSERT_EQ (got[k][0], expected[k][0]) << "run " << run << ", sample " << k;
                        ASSERT_EQ (got[k][1], expected[k][1]) << "run " << run << ", sample " << k;
                    }
                }
                packed->writeBack();
                for (int b = 0; b < numBands; ++b)
                    for (int c = 0; c < 2; ++c)
                    {
                        EXPECT_EQ (packedChain.bands[(size_t) b]->main[c].s1, plain.bands[(size_t) b]->main[c].s1) << b;
                        EXPECT_EQ (packedChain.bands[(size_t) b]->main[c].s2, plain.bands[(size_t) b]->main[c].s2) << b;
                    }
            }
}

TEST (PackedBands, LongRunsGuardTheStatesAtEveryPeriodEndAsThePlainLoop)
{
    // Silence first, so that tiny states ring out and cross the flush threshold at different
    // periods; one section starts with a NaN state, which reaches every later section's states
    // and the output until the first guard clears it. Runs of many lengths follow each other
    // with the grid carried on, as the block core cuts a host block.
    std::mt19937 rng (11);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    const int runs[] = { 3, 16, 37, 256, 1, 100, 29 };
    for (int width : lanetest::laneWidths())
        for (int numBands : { 1, 4, 5, 8, 9, 13, 32 })
            for (int startToControl : { 16, 1, 7 })
            {
                SCOPED_TRACE (lanetest::laneName (width) + ", " + std::to_string (numBands) + " bands, "
                              + std::to_string (startToControl) + " samples to the first period end");
                auto plain = makeChain (numBands, (unsigned) numBands);
                auto packedChain = makeChain (numBands, (unsigned) numBands);
                makeStatesTiny (plain, 3);
                makeStatesTiny (packedChain, 3);
                plain.bands[0]->main[1].s1 = std::numeric_limits<double>::quiet_NaN();
                packedChain.bands[0]->main[1].s1 = std::numeric_limits<double>::quiet_NaN();
                auto packed = std::make_unique<qiv::PackedBands>();
                for (size_t b = 0; b < packedChain.bands.size(); ++b)
                    ASSERT_TRUE (packed->add (*packedChain.bands[b], packedChain.routes[b], qiv::typeBell));

                int toControl = startToControl;
                int position = 0;
                for (int length : runs)
                {
                    std::vector<double> expected ((size_t) length * 2), got ((size_t) length * 2);
                    for (int k = 0; k < length; ++k)
                        for (int c = 0; c < 2; ++c)
                            expected[(size_t) (2 * k + c)] = got[(size_t) (2 * k + c)] = position + k < 300 ? 0.0 : noise (rng);
                    const qiv::GuardGrid grid { toControl - 1 };
                    auto* e = reinterpret_cast<double (*)[2]> (expected.data());
                    auto* g = reinterpret_cast<double (*)[2]> (got.data());
                    runPlain (plain, e, length, grid);
                    packed->filter (g, length, 0, packed->size(), width, grid);
                    for (int k = 0; k < length; ++k)
                        for (int c = 0; c < 2; ++c)
                            ASSERT_TRUE (sameBits (g[k][c], e[k][c]))
                                << "sample " << position + k << ", channel " << c << ": " << g[k][c] << " against " << e[k][c];
                    const int interval = qiv::controlInterval;
                    toControl = ((toControl - 1 - length) % interval + interval) % interval + 1;
                    position += length;
                }
                packed->writeBack();
                for (int b = 0; b < numBands; ++b)
                    for (int c = 0; c < 2; ++c)
                    {
                        const auto& mine = packedChain.bands[(size_t) b]->main[c];
                        const auto& theirs = plain.bands[(size_t) b]->main[c];
                        EXPECT_TRUE (sameBits (mine.s1, theirs.s1) && sameBits (mine.s2, theirs.s2)) << b;
                    }
            }
}

TEST (PackedBands, BothBuildsOfTheFourLaneWavefrontGiveTheSameBits)
{
    // The four-lane wavefront is built for AVX2 and again for AVX-512VL, which runs in its place
    // where the processor has it; the plain-loop tests above then reach only that one here.
    if (qiv::widestLaneWidth() != 4 || ! qiv::processorRunsAvx512vl())
        GTEST_SKIP() << "this processor runs one build only";
    std::mt19937 rng (17);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int registers : { 1, 2, 3, 4, 8 })
        for (int first : { -1, 0, 9, 15 })
        {
            SCOPED_TRACE (std::to_string (registers) + " registers, first guard after sample " + std::to_string (first));
            const int sections = 2 * registers;  // two to a register, both channels of each side by side
            auto few = std::make_unique<qiv::PackedBands::Sections>();
            for (int i = 0; i < sections; ++i)
            {
                const auto c = qiv::designBiquad (i % 3, 40.0 * std::pow (400.0, unit (rng)), 0.5 + 3.0 * unit (rng),
                                                  -12.0 + 24.0 * unit (rng), 48000.0);
                few->b0[i] = c.b0;
                few->b1[i] = c.b1;
                few->b2[i] = c.b2;
                few->a1[i] = c.a1;
                few->a2[i] = c.a2;
                for (int ch = 0; ch < 2; ++ch)
                {
                    few->s1[i][ch] = std::pow (10.0, -27.0 + 4.0 * unit (rng));
                    few->s2[i][ch] = -std::pow (10.0, -27.0 + 4.0 * unit (rng));
                }
            }
            few->s1[1][0] = std::numeric_limits<double>::infinity();
            auto many = std::make_unique<qiv::PackedBands::Sections> (*few);

            std::vector<double> a (600), b;
            for (size_t k = 0; k < a.size(); ++k)
                a[k] = k < 200 ? 0.0 : unit (rng) - 0.5;
            b = a;
            auto* pa = reinterpret_cast<double (*)[2]> (a.data());
            auto* pb = reinterpret_cast<double (*)[2]> (b.data());
            qiv::runWavefrontQuadsFewRegisters (*few, 0, pa, 300, registers, qiv::GuardGrid { first });
            qiv::runWavefrontQuadsManyRegisters (*many, 0, pb, 300, registers, qiv::GuardGrid { first });
            for (size_t k = 0; k < a.size(); ++k)
                ASSERT_TRUE (sameBits (a[k], b[k])) << "value " << k << ": " << a[k] << " against " << b[k];
            for (int i = 0; i < sections; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    EXPECT_TRUE (sameBits (few->s1[i][ch], many->s1[i][ch]) && sameBits (few->s2[i][ch], many->s2[i][ch]))
                        << "section " << i << ", channel " << ch;
        }
}
