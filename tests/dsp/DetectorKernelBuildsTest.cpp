// Every build of the lane detector (two lanes, four with AVX2, eight with AVX-512) called
// directly against its one-lane form: the band filters, power envelopes, knees and gain
// followers of bands on three routes, registers filled wholly and partly, over sub-blocks of
// every length, through signals below, inside and above the knee and a huge sample the
// envelope caps. Each must leave every state and every per-sample gain with the same bits.

#include "DetectorLaneKernel.h"
#include "FilterDesign.h"
#include "LaneWidths.h"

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

/** Bands with their detector jobs and the rows their gains go to. */
struct DetectorSet
{
    std::vector<std::unique_ptr<qiv::BandState>> bands;
    std::vector<qiv::BandStep> steps;
    std::vector<qiv::DetectorJob> jobs;
    std::vector<int> routeOf;
    double gainAfter[qiv::numBands][qiv::SubBlock::capacity] {};

    /** pinned: every gain starts on its full range and every threshold lies low, so that whole
        registers of gains sit still on their targets while the signal is loud. metersOnly: no
        stereo band is dynamic (as cell bands are), so whole registers detect for the meters alone. */
    DetectorSet (const int (&perRoute)[3], unsigned seed, bool pinned = false, bool metersOnly = false)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < perRoute[r]; ++i)
            {
                auto b = std::make_unique<qiv::BandState>();
                const int n = (int) bands.size();
                // Every fifth band a Tilt Shelf's detector, which passes its input unchanged.
                const auto c = n % 5 == 4 ? qiv::BiquadCoeffs {}
                                          : qiv::designBiquad (6, 30.0 * std::pow (600.0, unit (rng)),
                                                               0.4 + 4.0 * unit (rng), 0.0, 48000.0);
                for (auto& stage : b->detector)
                {
                    stage.current = stage.target = c;
                    stage.s1 = 0.01 * (unit (rng) - 0.5);
                    stage.s2 = 0.01 * (unit (rng) - 0.5);
                }
                b->thresholdDb = pinned ? -70.0 + 5.0 * unit (rng) : -60.0 + 55.0 * unit (rng);
                b->thresholdPower = std::pow (10.0, b->thresholdDb / 10.0);
                b->envelope = b->thresholdPower * std::pow (10.0, (-20.0 + 40.0 * unit (rng)) / 10.0);
                b->rangeDb = n % 3 == 0 ? 9.0 * unit (rng) : -12.0 * unit (rng);
                b->dynamicGainDb = pinned ? b->rangeDb : b->rangeDb * unit (rng);
                b->attackCoeff = std::exp (-1.0 / ((0.1 + 20.0 * unit (rng)) * 48.0));
                b->releaseCoeff = std::exp (-1.0 / ((5.0 + 200.0 * unit (rng)) * 48.0));
                bands.push_back (std::move (b));
                qiv::BandStep step;
                step.dynamicActive = n % 7 != 3 && ! (metersOnly && r == 0);  // some detect for the meters only
                steps.push_back (step);
                routeOf.push_back (r);
            }
        for (size_t i = 0; i < bands.size(); ++i)
            jobs.push_back ({ bands[i].get(), &steps[i], gainAfter[i] });
    }

    DetectorSet (const DetectorSet& other) : steps (other.steps), routeOf (other.routeOf)
    {
        for (size_t i = 0; i < other.bands.size(); ++i)
        {
            bands.push_back (std::make_unique<qiv::BandState> (*other.bands[i]));
            jobs.push_back ({ bands.back().get(), &steps[i], gainAfter[i] });
        }
    }

    qiv::DetectorRoutes routes (const double (*sources[3])[2]) const
    {
        qiv::DetectorRoutes r;
        for (size_t i = 0; i < jobs.size(); ++i)
            r.jobs[routeOf[i]][r.count[routeOf[i]]++] = &jobs[i];
        for (int k = 0; k < 3; ++k)
            r.source[k] = sources[k];
        return r;
    }
};

void expectSameBits (const DetectorSet& mine, const DetectorSet& one, int length, const std::string& where)
{
    for (size_t i = 0; i < one.bands.size(); ++i)
    {
        const auto& a = *mine.bands[i];
        const auto& b = *one.bands[i];
        for (int c = 0; c < 2; ++c)
            ASSERT_TRUE (sameBits (a.detector[c].s1, b.detector[c].s1) && sameBits (a.detector[c].s2, b.detector[c].s2))
                << where << ", band " << i << ", channel " << c;
        ASSERT_TRUE (sameBits (a.envelope, b.envelope)) << where << ", band " << i << ": " << a.envelope << " against "
                                                        << b.envelope;
        ASSERT_TRUE (sameBits (a.dynamicGainDb, b.dynamicGainDb))
            << where << ", band " << i << ": " << a.dynamicGainDb << " against " << b.dynamicGainDb;
        for (int k = 0; k < length; ++k)
            ASSERT_TRUE (sameBits (mine.gainAfter[i][k], one.gainAfter[i][k]))
                << where << ", band " << i << ", sample " << k << ": " << mine.gainAfter[i][k] << " against "
                << one.gainAfter[i][k];
    }
}
} // namespace

TEST (DetectorKernelBuilds, EveryBuildGivesTheOneLaneFormsStatesAndGains)
{
    using Kernel = std::function<void (const qiv::DetectorRoutes&, int, double)>;
    std::vector<std::pair<std::string, Kernel>> builds {
        { "two lanes",
          [] (const qiv::DetectorRoutes& r, int n, double c) { qiv::runDetectorKernel<qiv::Lanes2> (r, n, c); } }
    };
    if (qiv::widestLaneWidth() == 4)
        builds.push_back ({ "four lanes", qiv::runDetectorFourLanes });
    if (qiv::widestLaneWidth() == 4 && qiv::processorRunsAvx512vl())
        builds.push_back ({ "eight lanes", qiv::runDetectorEightLanes });

    const double powerCoeff = qiv::detectorPowerCoefficient (48000.0);
    // Routes filled wholly and partly at every width, one route empty, one band alone; then
    // gains that rest on their targets while the signal is loud, then leave them; last, stereo
    // bands that are none of them dynamic (their knees decide nothing).
    const int layouts[][3] = { { 16, 8, 8 }, { 13, 11, 8 }, { 1, 0, 0 }, { 0, 5, 0 }, { 9, 0, 3 }, { 16, 8, 8 },
                               { 16, 8, 8 } };
    for (const auto& layout : layouts)
    {
        const bool pinned = &layout == &layouts[5];
        const bool metersOnly = &layout == &layouts[6];
        const std::string name = std::to_string (layout[0]) + " stereo, " + std::to_string (layout[1]) + " mid, "
                                 + std::to_string (layout[2]) + " side" + (pinned ? ", pinned" : "")
                                 + (metersOnly ? ", stereo for the meters only" : "");
        const DetectorSet start (layout, 5 + (unsigned) layout[0], pinned, metersOnly);
        std::vector<std::unique_ptr<DetectorSet>> sets;
        for (size_t i = 0; i <= builds.size(); ++i)
            sets.push_back (std::make_unique<DetectorSet> (start));

        std::mt19937 rng (11);
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        alignas (16) double sources[3][qiv::SubBlock::capacity][2];
        const double (*sourceRows[3])[2] = { sources[0], sources[1], sources[2] };
        for (int period = 0; period < 120; ++period)
        {
            const int length = 1 + period % qiv::SubBlock::capacity;
            // A level that sweeps from −80 dB to 0 dB and back, so that envelopes cross every knee.
            const double level = std::pow (10.0, -4.0 * std::abs (std::sin (0.05 * period)));
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < length; ++k)
                {
                    sources[r][k][0] = level * unit (rng);
                    sources[r][k][1] = r == 0 ? level * unit (rng) : sources[r][k][0];
                }
            if (period == 60)
                sources[0][3][0] = sources[1][3][1] = 1e200;  // capped on its way into the envelopes

            qiv::runDetectorKernel<qiv::Lanes1> (sets[0]->routes (sourceRows), length, powerCoeff);
            for (size_t i = 0; i < builds.size(); ++i)
            {
                builds[i].second (sets[i + 1]->routes (sourceRows), length, powerCoeff);
                expectSameBits (*sets[i + 1], *sets[0], length,
                                builds[i].first + ", " + name + ", period " + std::to_string (period));
                if (HasFatalFailure())
                    return;
            }
        }
        // The fixture did reach the followers: dynamic gains moved.
        int moved = 0;
        for (size_t i = 0; i < start.bands.size(); ++i)
            moved += sets[0]->bands[i]->dynamicGainDb != start.bands[i]->dynamicGainDb;
        EXPECT_GT (moved, 0) << name;
    }
}

// The lane kernels' follower step takes the products of both coefficients before choosing one;
// it must give the shared follower's bits on every kind of pair: gains at, near, above and below
// their targets of either sign, zeros of both signs, and gains within the 1e-12 dB snap.
TEST (DetectorKernelBuilds, FollowerStepGivesTheSharedFollowersBits)
{
    std::mt19937 rng (23);
    std::uniform_real_distribution<double> unit (-1.0, 1.0);
    std::vector<double> values { 0.0, -0.0, 1e-13, -1e-13, 1e-12, -1e-12, 6.0, -6.0, 24.0, -24.0, 3e-12 };
    for (int i = 0; i < 400; ++i)
        values.push_back (12.0 * unit (rng) * std::pow (10.0, -14.0 * std::abs (unit (rng))));
    const double coeffs[][2] = { { 0.999, 0.99999 }, { 0.8, 0.95 }, { 0.0, 0.5 } };
    using L = qiv::Lanes1;
    for (const auto& c : coeffs)
        for (double gain : values)
            for (double target : values)
                for (double nearby : { target, target + 5e-13, target - 2e-12, gain })
                {
                    const L a { c[0] }, r { c[1] }, g { gain }, t { nearby };
                    const double shared = qiv::snapLanes (qiv::followGainLanes (g, t, a, r), t).v;
                    const double step = qiv::nextGainLanes (g, t, a, r).v;
                    ASSERT_TRUE (sameBits (step, shared))
                        << "gain " << gain << ", target " << nearby << ": " << step << " against " << shared;
                }
}
