// The detected cell bands' control alone: 32 spectral Bells' cells (threshold −40 dB, range
// −6 dB, the engine benchmark's bands) hearing stereo noise, all in one CellBandSet per control
// period of 16 samples, at the widest cell lane width. ns per stereo frame for all 32 bands (the
// rest check of each band included, as the engine takes it), median of repeated runs. An
// argument of 2 or 4 takes that lane width instead.

#include "CellBandSet.h"
#include "CellUse.h"
#include "Dynamics.h"
#include "SpectralCells.h"
#include "WideLanes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double sampleRate = 48000.0;
constexpr int bands = 32;
constexpr int period = qiv::CellBandSet::runCapacity;
constexpr int frames = 48000;
constexpr int repeats = 15;

struct Band
{
    qiv::SpectralCells cells;
    qiv::CellUse use;
};
} // namespace

int main (int argc, char** argv)
{
    const int width = argc > 1 ? std::min (std::atoi (argv[1]), qiv::widestCellLaneWidth()) : qiv::widestCellLaneWidth();
    std::vector<std::unique_ptr<Band>> band;
    qiv::CellDynamics dyn;
    dyn.thresholdDb = -40.0;
    dyn.rangeDb = -6.0;
    dyn.thresholdPower = qiv::thresholdPowerOf (-40.0f);
    dyn.attackCoeff = qiv::attackCoefficient (10.0f, sampleRate);
    dyn.releaseCoeff = qiv::releaseCoefficient (100.0f, sampleRate);
    dyn.powerCoeff = qiv::detectorPowerCoefficient (sampleRate);
    dyn.engaged = true;
    dyn.laneWidth = width;
    for (int b = 0; b < bands; ++b)
    {
        band.push_back (std::make_unique<Band>());
        const double freq = 30.0 * std::pow (16000.0 / 30.0, b / 31.0);
        qiv::updateSpectralCells (band.back()->cells, freq, 1.0, sampleRate, true);
    }

    std::mt19937 rng (1);
    std::uniform_real_distribution<double> white (-0.5, 0.5);
    std::vector<double> noise ((size_t) frames * 2);
    for (auto& x : noise)
        x = white (rng);

    auto set = std::make_unique<qiv::CellBandSet>();
    auto run = [&] {
        for (int start = 0; start + period <= frames; start += period)
        {
            set->count = 0;
            for (auto& b : band)
            {
                if (! qiv::cellDetectorsRest (b->cells))
                    continue;
                const int n = set->count++;
                set->cells[n] = &b->cells;
                set->use[n] = &b->use;
                set->dynamics[n] = dyn;
                std::copy (noise.begin() + start * 2, noise.begin() + (start + period) * 2, &set->source[n][0][0]);
            }
            qiv::controlCellBandSet (*set, period, width);
        }
    };
    run();  // past the detectors' first ramps, into the steady state

    std::vector<double> ns;
    for (int r = 0; r < repeats; ++r)
    {
        const auto t0 = Clock::now();
        run();
        ns.push_back (std::chrono::duration<double, std::nano> (Clock::now() - t0).count() / frames);
    }
    std::nth_element (ns.begin(), ns.begin() + repeats / 2, ns.end());
    std::printf ("cell control, 32 bands, %d cells to a register: %.2f ns/frame (median of %d)\n", width,
                 ns[(size_t) repeats / 2], repeats);
    return 0;
}
