// The control steps of gliding gains side by side in lanes: every lane width gives the one-lane
// bits, and one lane gives what each band's own control step and record give.
#include "BandPath.h"
#include "DesignAmplitude.h"
#include "LaneWidths.h"
#include "MovingBands.h"
#include "MovingGains.h"
#include "OnePole.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

/** Bells at rest in frequency and Q whose gains glide: a static gain, a gain that reaches its
    setting within a few steps, settings beyond ±48 dB, a setting that is not a number, dynamic
    ones, and slots that are not taken between them. */
struct Fixture
{
    std::unique_ptr<qiv::BandState[]> bands { new qiv::BandState[qiv::numBands] };
    std::unique_ptr<qiv::MovingSections> sections = std::make_unique<qiv::MovingSections>();
    std::unique_ptr<qiv::MovingGains> gains = std::make_unique<qiv::MovingGains>();
    bool taken[qiv::numBands] {};
    float setting[qiv::numBands] {};

    explicit Fixture (int count)
    {
        std::mt19937 rng (7);
        std::uniform_real_distribution<double> gain (-30.0, 30.0);
        sections->count = count;
        for (int i = 0; i < count; ++i)
        {
            auto& b = bands[(size_t) i];
            b.gainDb = i % 5 == 0 ? 3.0 : gain (rng);
            b.designedGainDb = b.gainDb;
            b.shape = qiv::biquadShape (100.0 * (i + 1), 0.5 + 0.1 * i, 48000.0);
            const auto design = qiv::designBell (b.shape, qiv::designAmplitude (qiv::clampDesignGain (b.gainDb)));
            for (auto& stage : b.main)
                stage.setTarget (design);
            sections->band[i] = &b;
            taken[i] = i % 7 != 3;
            setting[i] = i % 5 == 0 ? 3.0f
                         : i % 6 == 1 ? std::numeric_limits<float>::quiet_NaN()
                         : i % 4 == 2 ? (i % 8 == 2 ? 60.0f : -70.0f)
                                      : (float) (b.gainDb + 1e-12 * i);
        }
        qiv::takeMovingGains (*gains, *sections, taken, setting);
        // Every third band dynamic, with the offset its detector left.
        for (int i = 0; i < count; i += 3)
            gains->dynamicGainDb[i] = dynamicOffset (i);
    }

    static double dynamicOffset (int slot) { return -2.5 + 0.37 * slot; }
};

constexpr double smoothing = 0.18;  // per control step, larger than at any rate, so gains travel far

TEST (MovingGains, EveryLaneWidthGivesTheOneLaneBits)
{
    for (int count : { 1, 3, 4, 9, 32 })
    {
        Fixture one (count);
        for (int p = 0; p < qiv::MovingSections::periods; ++p)
        {
            ASSERT_TRUE (qiv::smoothMovingGains (*one.gains, smoothing, 1));
            qiv::stepMovingGains (*one.gains, *one.sections, p, 1);
        }
        for (int width : lanetest::laneWidths())
        {
            Fixture wide (count);
            for (int p = 0; p < qiv::MovingSections::periods; ++p)
            {
                ASSERT_TRUE (qiv::smoothMovingGains (*wide.gains, smoothing, width));
                qiv::stepMovingGains (*wide.gains, *wide.sections, p, width);
            }
            for (int i = 0; i < count; ++i)
            {
                ASSERT_TRUE (sameBits (wide.gains->gainDb[i], one.gains->gainDb[i])) << lanetest::laneName (width) << ", slot " << i;
                ASSERT_TRUE (sameBits (wide.gains->designedGainDb[i], one.gains->designedGainDb[i])) << lanetest::laneName (width);
                for (int f = 0; f < 5; ++f)
                {
                    ASSERT_TRUE (sameBits (wide.gains->current[f][i], one.gains->current[f][i])) << lanetest::laneName (width);
                    for (int p = 0; p < qiv::MovingSections::periods; ++p)
                        ASSERT_TRUE (sameBits (wide.sections->period[p].step[f][i], one.sections->period[p].step[f][i])
                                     && sameBits (wide.sections->period[p].target[f][i], one.sections->period[p].target[f][i]))
                            << lanetest::laneName (width) << ", slot " << i << ", period " << p;
                }
            }
        }
    }
}

/** One lane against each band's own steps: the smoothing, designBiquad's Bell (at the gain plus a
    dynamic band's offset) through setTarget of both main stages, and recordMovingBand; then the
    bands as returnMovingGains leaves them. */
TEST (MovingGains, OneLaneGivesEachBandsOwnControlStepsAndRecord)
{
    constexpr int count = 9;
    Fixture lanes (count);
    Fixture own (count);
    auto expected = std::make_unique<qiv::MovingSections>();
    expected->count = count;
    for (int i = 0; i < count; ++i)
        expected->band[i] = &own.bands[(size_t) i];
    for (int p = 0; p < 6; ++p)
    {
        ASSERT_TRUE (qiv::smoothMovingGains (*lanes.gains, smoothing, 1));
        qiv::stepMovingGains (*lanes.gains, *lanes.sections, p, 1);
        for (int i = 0; i < count; ++i)
        {
            if (! own.taken[i])
                continue;
            auto& b = own.bands[(size_t) i];
            const double target = std::isfinite (own.setting[i]) ? (double) own.setting[i] : b.gainDb;
            const double before = b.gainDb;
            b.gainDb = qiv::smoothTowards (b.gainDb, target, smoothing, 1e-12);
            b.settled = b.gainDb == before;
            const double g = b.gainDb + (i % 3 == 0 ? Fixture::dynamicOffset (i) : 0.0);
            if (g != b.designedGainDb)
            {
                b.designedGainDb = g;
                const auto design = qiv::designBiquad (qiv::typeBell, qiv::BiquadShape { b.shape }, g);
                for (auto& stage : b.main)
                    stage.setTarget (design);
            }
            qiv::recordMovingBand (*expected, p, i);
        }
    }
    qiv::returnMovingGains (*lanes.gains, *lanes.sections);
    for (int i = 0; i < count; ++i)
    {
        if (! own.taken[i])
            continue;
        const auto &got = lanes.bands[(size_t) i], &want = own.bands[(size_t) i];
        EXPECT_TRUE (sameBits (got.gainDb, want.gainDb)) << "slot " << i;
        EXPECT_TRUE (sameBits (got.designedGainDb, want.designedGainDb)) << "slot " << i;
        EXPECT_EQ (got.settled, want.settled) << "slot " << i;
        for (int c = 0; c < 2; ++c)
        {
            const auto &g = got.main[c], &w = want.main[c];
            EXPECT_TRUE (std::memcmp (&g.current, &w.current, sizeof g.current) == 0
                         && std::memcmp (&g.target, &w.target, sizeof g.target) == 0
                         && std::memcmp (&g.step, &w.step, sizeof g.step) == 0 && g.rampLeft == w.rampLeft
                         && g.identity == w.identity)
                << "slot " << i << ", channel " << c;
        }
        for (int p = 0; p < 6; ++p)
            for (int f = 0; f < 5; ++f)
                EXPECT_TRUE (sameBits (lanes.sections->period[p].step[f][i], expected->period[p].step[f][i])
                             && sameBits (lanes.sections->period[p].target[f][i], expected->period[p].target[f][i]))
                    << "slot " << i << ", period " << p << ", coefficient " << f;
    }
}

/** A gain that lands on exactly 0 dB stops the lanes and changes nothing. */
TEST (MovingGains, AGainLandingOnZeroStopsTheLanesUntouched)
{
    Fixture f (4);
    f.gains->gainTarget[1] = 0.0;
    f.gains->gainDb[1] = 1e-13;
    const double before[2] { f.gains->gainDb[0], f.gains->gainDb[1] };
    for (int width : lanetest::laneWidths())
    {
        EXPECT_FALSE (qiv::smoothMovingGains (*f.gains, smoothing, width)) << lanetest::laneName (width);
        EXPECT_TRUE (sameBits (f.gains->gainDb[0], before[0]) && sameBits (f.gains->gainDb[1], before[1]));
    }
}
} // namespace
