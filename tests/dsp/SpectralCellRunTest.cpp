// The cells' run over many samples (detectors two, four or eight cells to a register, then knees, gain
// followers and peaks pass by pass) against the sample-by-sample chain, where the layout is
// clamped at either end of the frequency range or at rest, the gains snap to 0 mid-run, and
// runs are longer than a control interval.

#include "Dynamics.h"
#include "LaneWidths.h"
#include "SpectralCells.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace
{
constexpr double fs = 48000.0;

struct RunCase
{
    const char* name;
    double freqFrom, freqTo;  // the band glides between these over the test, Hz
    double q;
    int longestRun;           // runs take 1 … longestRun samples
    double loudness;          // detector level; quiet bursts alternate with it
};

void expectSameStage (const qiv::SmoothedBiquad& x, const qiv::SmoothedBiquad& y, const char* what, int step)
{
    EXPECT_EQ (x.s1, y.s1) << what << " " << step;
    EXPECT_EQ (x.s2, y.s2) << what << " " << step;
    EXPECT_EQ (x.current, y.current) << what << " " << step;
    EXPECT_EQ (x.rampLeft, y.rampLeft) << what << " " << step;
}
} // namespace

TEST (SpectralCellRun, EqualsTheSampleBySampleChainAtTheRangeEndsAndOverLongRuns)
{
    const RunCase cases[] = {
        // Wide band near the top: the upper cells sit clamped at 0.45·fs while the others glide,
        // so neighbouring detectors ramp out of step.
        { "top", 15000.0, 21000.0, 0.3, 16, 0.5 },
        // The same at the bottom, clamped at 10 Hz.
        { "bottom", 12.0, 60.0, 0.2, 16, 0.5 },
        // Runs longer than one control interval.
        { "long runs", 700.0, 1400.0, 2.0, 48, 0.5 },
        // Loud enough for every cell to sit above the knee, and silence between.
        { "loud", 2000.0, 2500.0, 1.0, 16, 4.0 },
        // A band that stays put: once their ramps end, every cell's detector is at rest.
        { "steady", 1000.0, 1000.0, 1.0, 16, 0.5 },
    };

    for (int width : lanetest::cellLaneWidths())
    for (const auto& rc : cases)
    {
        SCOPED_TRACE (lanetest::laneName (width));
        auto perSample = std::make_unique<qiv::SpectralCells>();
        auto perRun = std::make_unique<qiv::SpectralCells>();
        std::mt19937 rng (11);
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        constexpr int steps = 1500;
        for (int step = 0; step < steps; ++step)
        {
            const double glide = (double) (step % 500) / 500.0;
            const double freq = rc.freqFrom + (rc.freqTo - rc.freqFrom) * glide;
            qiv::CellDynamics dyn;
            dyn.thresholdDb = -30.0f;
            dyn.rangeDb = step < 1000 ? -9.0 : 6.0;
            dyn.thresholdPower = qiv::thresholdPowerOf (-30.0f);
            dyn.attackCoeff = qiv::attackCoefficient (1.0f, fs);
            dyn.releaseCoeff = qiv::releaseCoefficient (5.0f, fs);
            dyn.powerCoeff = qiv::detectorPowerCoefficient (fs);
            dyn.engaged = step % 400 < 300;
            dyn.laneWidth = width;
            qiv::updateSpectralCells (*perSample, freq, rc.q, fs, dyn.engaged);
            qiv::updateSpectralCells (*perRun, freq, rc.q, fs, dyn.engaged);

            const int length = 1 + (step * 7) % rc.longestRun;
            const double level = step % 60 < 30 ? rc.loudness : 0.0;
            double detector[48][2], audio[48][2], expected[48][2];
            for (int i = 0; i < length; ++i)
            {
                detector[i][0] = white (rng) * level;
                detector[i][1] = white (rng) * level * 0.5;
                audio[i][0] = expected[i][0] = white (rng);
                audio[i][1] = expected[i][1] = white (rng);
            }
            for (int i = 0; i < length; ++i)
                qiv::tickSpectralCells (*perSample, detector[i][0], detector[i][1], expected[i][0], expected[i][1], dyn);
            qiv::runSpectralCells (*perRun, detector, audio, length, dyn);

            for (int i = 0; i < length; ++i)
            {
                ASSERT_EQ (audio[i][0], expected[i][0]) << rc.name << " " << step << " " << i;
                ASSERT_EQ (audio[i][1], expected[i][1]) << rc.name << " " << step << " " << i;
            }
            for (int k = 0; k < qiv::numCells; ++k)
            {
                const auto& x = perRun->cell[k];
                const auto& y = perSample->cell[k];
                ASSERT_EQ (x.gainDb, y.gainDb) << rc.name << " " << step << " " << k;
                ASSERT_EQ (x.envelope, y.envelope) << rc.name << " " << step << " " << k;
                for (int ch = 0; ch < 2; ++ch)
                {
                    expectSameStage (x.detector[ch], y.detector[ch], rc.name, step);
                    expectSameStage (x.peak[ch], y.peak[ch], rc.name, step);
                }
            }
            if (step % 16 == 15)
            {
                qiv::guardSpectralCells (*perSample);
                qiv::guardSpectralCells (*perRun);
            }
        }
    }
}
