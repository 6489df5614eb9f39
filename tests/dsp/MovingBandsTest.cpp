// The moving bands' wavefront (consecutive bands to a register per channel, band j on sample
// n − j, each band ramping to a new target in some periods and holding in others) against what it
// replaces: each sample through each band's main stage in turn, as the steady band path ticks it,
// with the states guarded at each period's end. Every lane width, band counts that fill registers
// wholly and partly, runs of one to many periods, states that ring out near the flush threshold
// and a non-finite state that the first guard clears.

#include "FilterDesign.h"
#include "LaneWidths.h"
#include "MovingBands.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Bands = std::vector<std::unique_ptr<qiv::BandState>>;

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

qiv::BiquadCoeffs randomDesign (std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const int type = (int) (rng() % 3);  // Bell, Low Shelf, High Shelf
    return qiv::designBiquad (type, 40.0 * std::pow (400.0, unit (rng)), 0.5 + 3.0 * unit (rng),
                              -12.0 + 24.0 * unit (rng), 48000.0);
}

/** Bands at rest on a design, their states tiny (some below the flush threshold) or moving; one
    state not finite. */
Bands makeBands (int count, unsigned seed, bool tinyStates)
{
    Bands bands;
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0), exponent (-27.0, -23.0);
    for (int b = 0; b < count; ++b)
    {
        auto band = std::make_unique<qiv::BandState>();
        const auto c = randomDesign (rng);
        for (auto& stage : band->main)
        {
            stage.setTarget (c);
            stage.s1 = tinyStates ? std::pow (10.0, exponent (rng)) : unit (rng) - 0.5;
            stage.s2 = tinyStates ? -std::pow (10.0, exponent (rng)) : unit (rng) - 0.5;
        }
        bands.push_back (std::move (band));
    }
    if (count > 2)
        bands[2]->main[1].s1 = std::numeric_limits<double>::quiet_NaN();
    return bands;
}

/** What the steady band path does per sample: the stage's tick, a sample left equal passing as it came. */
double tickAsTheBandPath (qiv::SmoothedBiquad& stage, double x)
{
    const double y = stage.process (x);
    return y != x ? y : x;
}
} // namespace

TEST (MovingBands, WavefrontGivesThePerSampleSamplesStatesAndRampsAtEveryWidth)
{
    for (int width : lanetest::laneWidths())
        for (int count : { 1, 2, 3, 4, 5, 7, 8, 9, 32 })
            for (int periods : { 1, 2, 5, qiv::MovingSections::periods })
                for (bool tinyStates : { false, true })
                {
                    SCOPED_TRACE (lanetest::laneName (width) + ", " + std::to_string (count) + " bands, "
                                  + std::to_string (periods) + " periods" + (tinyStates ? ", tiny states" : ""));
                    const unsigned seed = (unsigned) (count * 100 + periods);
                    auto plain = makeBands (count, seed, tinyStates);
                    auto moving = makeBands (count, seed, tinyStates);
                    auto sections = std::make_unique<qiv::MovingSections>();
                    sections->count = count;
                    for (int b = 0; b < count; ++b)
                        sections->band[b] = moving[(size_t) b].get();

                    const int length = periods * qiv::controlInterval;
                    std::vector<double> expected ((size_t) length * 2), got ((size_t) length * 2);
                    std::mt19937 rng (seed + 1);
                    std::uniform_real_distribution<double> noise (-1.0, 1.0);
                    for (int k = 0; k < length; ++k)
                        for (int c = 0; c < 2; ++c)  // tiny states ring out on silence in the first periods
                            expected[(size_t) (2 * k + c)] = got[(size_t) (2 * k + c)]
                                = tinyStates && k < length / 2 ? 0.0 : noise (rng);

                    for (int p = 0; p < periods; ++p)
                    {
                        // Some bands get a new target at this period's control step, the others hold.
                        for (int b = 0; b < count; ++b)
                        {
                            if (rng() % 3 == 0)
                                continue;
                            const auto c = randomDesign (rng);
                            for (int ch = 0; ch < 2; ++ch)
                            {
                                plain[(size_t) b]->main[ch].setTarget (c);
                                moving[(size_t) b]->main[ch].setTarget (c);
                            }
                        }
                        for (int b = 0; b < count; ++b)
                        {
                            ASSERT_TRUE (qiv::channelsAlike (*moving[(size_t) b]));
                            if (p == 0)
                                qiv::takeMovingState (*sections, b);
                            qiv::recordMovingBand (*sections, p, b);
                        }

                        for (int k = p * qiv::controlInterval; k < (p + 1) * qiv::controlInterval; ++k)
                            for (auto& band : plain)
                                for (int ch = 0; ch < 2; ++ch)
                                {
                                    auto& x = expected[(size_t) (2 * k + ch)];
                                    x = tickAsTheBandPath (band->main[ch], x);
                                }
                        for (auto& band : plain)
                            for (auto& stage : band->main)
                                stage.guardStates();
                    }

                    qiv::filterMovingBands (*sections, 0, count, reinterpret_cast<double (*)[2]> (got.data()), length,
                                            width);
                    qiv::returnMovingStates (*sections);

                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_TRUE (sameBits (got[i], expected[i]))
                            << "sample " << i / 2 << " channel " << i % 2 << ": " << got[i] << " against " << expected[i];
                    for (int b = 0; b < count; ++b)
                        for (int ch = 0; ch < 2; ++ch)
                        {
                            const auto& m = moving[(size_t) b]->main[ch];
                            const auto& e = plain[(size_t) b]->main[ch];
                            EXPECT_TRUE (sameBits (m.s1, e.s1) && sameBits (m.s2, e.s2)) << "band " << b;
                            EXPECT_TRUE (std::memcmp (&m.current, &e.current, sizeof m.current) == 0) << "band " << b;
                            EXPECT_EQ (m.rampLeft, e.rampLeft) << "band " << b;
                            EXPECT_EQ (m.identity, e.identity) << "band " << b;
                        }
                }
}
