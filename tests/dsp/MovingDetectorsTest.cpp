// The dynamic Bells' detectors held in lanes through a moving run: every build (one, two, four
// and eight lanes) must leave each band exactly as the band path's own detectors and their
// guard, period by period, leave it: states, envelope and dynamic gain, through signals below,
// inside and above the knee, a burst that overflows the states (the guard clears them) and a
// silence in which they ring out below the flush threshold; also across a return to the bands
// and a take again, as a run that breaks and a new one do.

#include "BandPath.h"
#include "Dynamics.h"
#include "FilterDesign.h"
#include "LaneWidths.h"
#include "MovingDetectors.h"
#include "MovingSections.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

constexpr double fs = 48000.0;
constexpr double untouched = 7.25;  // the gain row of a slot whose detector is not held

/** Moving slots of dynamic Bells, some of which do not detect (plain gliding Bells). */
struct Slots
{
    std::unique_ptr<qiv::BandState[]> bands { new qiv::BandState[qiv::numBands] };
    std::unique_ptr<qiv::MovingSections> sections = std::make_unique<qiv::MovingSections>();
    std::unique_ptr<qiv::MovingDetectors> detectors = std::make_unique<qiv::MovingDetectors>();
    alignas (64) double gainDb[qiv::numBands];
    bool detecting[qiv::numBands] {};
    qiv::BandStep step;

    explicit Slots (int count)
    {
        std::mt19937 rng (3 + (unsigned) count);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        sections->count = count;
        step.route = qiv::routeStereo;
        step.dynamicActive = step.detectorRuns = step.bandActive = true;
        for (int i = 0; i < qiv::numBands; ++i)
            gainDb[i] = untouched;
        for (int i = 0; i < count; ++i)
        {
            auto& b = bands[(size_t) i];
            sections->band[i] = &b;
            detecting[i] = count == 1 || i % 4 != 2;
            // The first rings with the burst until its states overflow; the second dies away
            // quickly in the silence, below the flush threshold.
            const double freq = i == 0 ? 1400.0 : i == 1 ? 9000.0 : 40.0 * std::pow (400.0, unit (rng));
            const double q = i == 0 ? 2.2 : i == 1 ? 0.5 : 0.5 + 6.0 * unit (rng);
            const auto c = qiv::designBiquad (6, freq, q, 0.0, fs);
            for (auto& stage : b.detector)
            {
                stage.setTarget (c);
                stage.s1 = 0.01 * (unit (rng) - 0.5);
                stage.s2 = 0.01 * (unit (rng) - 0.5);
            }
            b.thresholdDb = -50.0 + 40.0 * unit (rng);
            b.thresholdPower = std::pow (10.0, b.thresholdDb / 10.0);
            b.envelope = b.thresholdPower * unit (rng);
            b.rangeDb = i % 3 == 0 ? 9.0 * unit (rng) : -12.0 * unit (rng);
            b.dynamicGainDb = b.rangeDb * unit (rng);
            b.attackCoeff = std::exp (-1.0 / ((0.1 + 20.0 * unit (rng)) * fs * 0.001));
            b.releaseCoeff = std::exp (-1.0 / ((5.0 + 200.0 * unit (rng)) * fs * 0.001));
        }
    }

    void take() { qiv::takeMovingDetectors (*detectors, *sections, detecting, gainDb); }
    void give() { qiv::returnMovingDetectors (*detectors, *sections, gainDb); }

    /** The band path's own: the detectors of one control period, each band's guard after. */
    void runOwn (qiv::SubBlock& sb, const qiv::BlockContext& ctx)
    {
        qiv::DetectorJob jobs[qiv::numBands];
        int n = 0;
        for (int i = 0; i < sections->count; ++i)
            if (detecting[i])
                jobs[n++] = { &bands[(size_t) i], &step, sb.detectedGain[i] };
        qiv::runDetectors (jobs, n, sb, qiv::controlInterval, ctx);
        for (int i = 0; i < sections->count; ++i)
            if (detecting[i])
                qiv::guardStagesBesideMain (bands[(size_t) i], step);
    }
};

/** The detectors' pair of period p: a level sweeping from −100 dB to 0 dB and back, a burst near
    the largest double that overflows the states, and a silence. */
void fillPeriod (qiv::SubBlock& sb, int p, std::mt19937& rng)
{
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    const double level = std::pow (10.0, -5.0 * std::abs (std::sin (0.04 * p)));
    for (int k = 0; k < qiv::controlInterval; ++k)
        for (int c = 0; c < 2; ++c)
        {
            double x = level * unit (rng);
            if (p >= 48 && p < 52)  // a square wave of 1.5 kHz
                x = ((p * qiv::controlInterval + k) / 16 % 2 == 0 ? 1.7e308 : -1.7e308) * (c == 0 ? 1.0 : 0.9);
            if (p >= 80 && p < 240)
                x = 0.0;
            sb.internalDetector[k][c] = x;
        }
}

using Build = std::function<void (qiv::MovingDetectors&, double*, const double (*)[2], double)>;

std::vector<std::pair<std::string, Build>> builds()
{
    auto width = [] (int w) {
        return [w] (qiv::MovingDetectors& d, double* g, const double (*pairs)[2], double c) {
            qiv::runMovingDetectors (d, g, pairs, c, w);
        };
    };
    std::vector<std::pair<std::string, Build>> all { { "one lane", width (1) }, { "two lanes", width (2) } };
    if (qiv::widestLaneWidth() == 4)
        all.push_back ({ "four lanes", qiv::runMovingDetectorQuads });
    if (qiv::widestLaneWidth() == 4 && qiv::processorRunsAvx512vl())
        all.push_back ({ "eight lanes", qiv::runMovingDetectorEights });
    return all;
}
} // namespace

TEST (MovingDetectors, EveryBuildLeavesTheBandsAsTheirOwnDetectorsAndGuardsDo)
{
    qiv::BlockContext ctx;
    ctx.detectorPowerCoeff = qiv::detectorPowerCoefficient (fs);
    ctx.laneWidth = 1;
    constexpr int periods = 250;
    constexpr int givenBackAt = 60, takenAgainAt = 64;  // after the overflow, before the silence

    for (int count : { 1, 5, 9, 32 })
        for (const auto& build : builds())
        {
            const std::string name = build.first + ", " + std::to_string (count) + " slots";
            Slots own (count), lanes (count);
            auto sb = std::make_unique<qiv::SubBlock>();
            std::mt19937 rng (19);
            bool overflowed = false, flushed = false;
            lanes.take();
            for (int p = 0; p < periods; ++p)
            {
                fillPeriod (*sb, p, rng);
                // Between the return and the new take the band path runs the lanes' bands too.
                const bool held = p < givenBackAt || p >= takenAgainAt;
                if (p == givenBackAt)
                    lanes.give();
                if (p == takenAgainAt)
                    lanes.take();
                if (held)
                    build.second (*lanes.detectors, lanes.gainDb, sb->internalDetector, ctx.detectorPowerCoeff);
                else
                    lanes.runOwn (*sb, ctx);
                own.runOwn (*sb, ctx);

                for (int i = 0; i < count; ++i)
                {
                    const auto& b = own.bands[(size_t) i];
                    if (! own.detecting[i])
                    {
                        ASSERT_TRUE (sameBits (lanes.gainDb[i], untouched)) << name << ", slot " << i;
                        continue;
                    }
                    const double gain = held ? lanes.gainDb[i] : lanes.bands[(size_t) i].dynamicGainDb;
                    ASSERT_TRUE (sameBits (gain, b.dynamicGainDb))
                        << name << ", slot " << i << ", period " << p << ": " << gain << " against " << b.dynamicGainDb;
                    for (const auto& stage : b.detector)
                    {
                        overflowed = overflowed || (p == 51 && stage.s1 == 0.0 && stage.s2 == 0.0);
                        flushed = flushed || (p == 239 && stage.s1 == 0.0 && stage.s2 == 0.0);
                    }
                }
            }
            lanes.give();
            for (int i = 0; i < count; ++i)
            {
                const auto &got = lanes.bands[(size_t) i], &want = own.bands[(size_t) i];
                for (int c = 0; c < 2; ++c)
                    EXPECT_TRUE (sameBits (got.detector[c].s1, want.detector[c].s1)
                                 && sameBits (got.detector[c].s2, want.detector[c].s2))
                        << name << ", slot " << i << ", channel " << c << ": " << got.detector[c].s1 << ", "
                        << got.detector[c].s2 << " against " << want.detector[c].s1 << ", " << want.detector[c].s2;
                EXPECT_TRUE (sameBits (got.envelope, want.envelope))
                    << name << ", slot " << i << ": " << got.envelope << " against " << want.envelope;
                EXPECT_TRUE (sameBits (got.dynamicGainDb, want.dynamicGainDb)) << name << ", slot " << i;
            }
            // The fixture reached the guard both ways.
            EXPECT_TRUE (overflowed) << name;
            EXPECT_TRUE (flushed) << name;
        }
}
