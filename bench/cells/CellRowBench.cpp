// The detected cell bands' audio alone: 32 bands' main stages and nine peak filters each, with
// their use masks, over stereo noise in control periods of 16 samples, as one row at each lane
// width. Every period gives every stage a new design (the cells' gains move between control
// steps; the designs are not timed), or with --still none. ns per stereo frame for all 32 bands,
// median of interleaved runs.

#include "CellRowAudio.h"
#include "FilterDesign.h"
#include "StagePair.h"
#include "WideLanes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double sampleRate = 48000.0;
constexpr int bands = 32;
constexpr int period = 16;
constexpr int frames = 48000;
constexpr int repeats = 9;

struct Band
{
    qiv::SmoothedBiquad main[2];
    qiv::SpectralCells cells;
    qiv::CellUse use;
};

/** The 32 bands, and two sets of designs per stage that the periods alternate between. */
struct Row
{
    std::vector<std::unique_ptr<Band>> band;
    std::vector<qiv::BiquadCoeffs> designs[2];
    std::vector<qiv::CellRowBand> members;
    bool still = false;
    int periods = 0;

    explicit Row (bool stillStages, bool someUnused) : still (stillStages)
    {
        std::mt19937 rng (1);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        for (int b = 0; b < bands; ++b)
        {
            band.push_back (std::make_unique<Band>());
            for (int k = 0; k < qiv::numCells; ++k)
            {
                // With someUnused, every third cell has released: its output is not used.
                const bool used = ! someUnused || k % 3 != 0;
                band.back()->use.everyUsed[k] = used;
                for (int i = 0; i < qiv::cellRunCapacity; ++i)
                    band.back()->use.mask[k][i] = qiv::lanebits::maskOf (used);
            }
            const double centre = 40.0 * std::pow (2.0, b * 9.0 / bands);
            for (int s = 0; s < qiv::cellRowStages; ++s)
                for (auto& d : designs)
                    d.push_back (qiv::designBiquad (0, centre * std::pow (2.0, (s - 5) * 0.1), 2.0 + unit (rng),
                                                    -6.0 + 12.0 * unit (rng), sampleRate));
            members.push_back ({ band.back()->main, &band.back()->cells, &band.back()->use });
        }
        retarget();
    }

    qiv::SmoothedBiquad* stage (int b, int s) { return s == 0 ? band[(size_t) b]->main : band[(size_t) b]->cells.cell[s - 1].peak; }

    /** A control step: every stage ramps to the other design. */
    void retarget()
    {
        const auto& d = designs[periods++ % 2];
        for (int b = 0; b < bands; ++b)
            for (int s = 0; s < qiv::cellRowStages; ++s)
                for (int ch = 0; ch < 2; ++ch)
                    stage (b, s)[ch].setTarget (d[(size_t) (b * qiv::cellRowStages + s)]);
    }
};

struct Case
{
    std::string name;
    std::function<void()> controlStep;  // not timed: the designs of the next period
    std::function<void (double (*)[2], int)> runPeriod;
    std::vector<double> times;

    double median() const
    {
        auto t = times;
        std::sort (t.begin(), t.end());
        return t[t.size() / 2];
    }
};

double runOnce (Case& c, const std::vector<double>& noise)
{
    alignas (64) double run[period][2];
    double sum = 0.0;
    Clock::duration taken {};
    for (int f = 0; f + period <= frames; f += period)
    {
        c.controlStep();
        for (int i = 0; i < period; ++i)
        {
            run[i][0] = noise[(size_t) (2 * (f + i))];
            run[i][1] = noise[(size_t) (2 * (f + i) + 1)];
        }
        const auto start = Clock::now();
        c.runPeriod (run, period);
        taken += Clock::now() - start;
        sum += run[period - 1][0];
    }
    const double seconds = std::chrono::duration<double> (taken).count();
    if (sum == 12345.678)
        std::printf (" ");
    return seconds;
}

/** The cells' audio as the band path runs it today, band by band: the main stage over the run
    (runSteadyCellBand), then the nine peak filters two neighbouring cells at a time
    (filterSpectralCells), then the band's "changed or as it came" step; the guard after a period. */
void runBandByBand (Row& row, double (*run)[2], int length)
{
    for (int b = 0; b < bands; ++b)
    {
        Band& band = *row.band[(size_t) b];
        alignas (16) double filtered[period][2];
        qiv::RegisterStagePair main (band.main);
        for (int i = 0; i < length; ++i)
            main.tick (qiv::SamplePair::load (run[i]), band.main).store (filtered[i]);
        main.store (band.main);
        qiv::filterSpectralCells (band.cells, band.use, filtered, length);
        for (int i = 0; i < length; ++i)
        {
            const auto x = qiv::SamplePair::load (run[i]), y = qiv::SamplePair::load (filtered[i]);
            qiv::selectLanes (notEqual (y, x), y, x).store (run[i]);
        }
        if (length == period)
        {
            qiv::guardStagePair (band.main);
            qiv::guardSpectralCells (band.cells);
        }
    }
}

Case bandByBandCase (const char* what, bool still, bool someUnused)
{
    auto row = std::make_shared<Row> (still, someUnused);
    return { std::string ("band by band, ") + what,
             [row] {
                 if (! row->still)
                     row->retarget();
             },
             [row] (double (*run)[2], int length) { runBandByBand (*row, run, length); } };
}

/** Each band a row of its own, as where other bands sit between the cell bands. */
Case singleRowsCase (int laneWidth, bool still)
{
    auto row = std::make_shared<Row> (still, false);
    return { "rows of one band, cells used, " + std::to_string (laneWidth) + " lanes",
             [row] {
                 if (! row->still)
                     row->retarget();
             },
             [row, laneWidth] (double (*run)[2], int length) {
                 for (int b = 0; b < bands; ++b)
                     qiv::runCellRow (row->members.data() + b, 1, run, length, laneWidth, true);
             } };
}

Case rowCase (const char* what, int laneWidth, bool still, bool someUnused)
{
    auto row = std::make_shared<Row> (still, someUnused);
    return { std::string ("row, ") + what + ", " + std::to_string (laneWidth) + (laneWidth == 1 ? " lane" : " lanes"),
             [row] {
                 if (! row->still)
                     row->retarget();
             },
             [row, laneWidth] (double (*run)[2], int length) {
                 qiv::runCellRow (row->members.data(), bands, run, length, laneWidth, true);
             } };
}
} // namespace

int main (int argc, char** argv)
{
    bool still = false;
    std::string only;  // --only TEXT: the cases whose names hold TEXT
    for (int i = 1; i < argc; ++i)
        if (std::string (argv[i]) == "--still")
            still = true;
        else if (std::string (argv[i]) == "--only" && i + 1 < argc)
            only = argv[++i];

    std::vector<double> noise (2 * frames);
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    for (auto& x : noise)
        x = white (rng);

    std::vector<int> widths { 1, 2 };
    if (qiv::widestLaneWidth() == 4)
        widths.push_back (4);
    if (qiv::widestCellLaneWidth() == 8)
        widths.push_back (8);

    std::vector<Case> cases;
    cases.push_back (bandByBandCase ("cells used", still, false));
    for (int w : widths)
        cases.push_back (rowCase ("cells used", w, still, false));
    for (int w : widths)
        if (w >= 4)
            cases.push_back (singleRowsCase (w, still));
    cases.push_back (bandByBandCase ("a third unused", still, true));
    for (int w : widths)
        cases.push_back (rowCase ("a third unused", w, still, true));

    cases.erase (std::remove_if (cases.begin(), cases.end(),
                                 [&only] (const Case& c) { return c.name.find (only) == std::string::npos; }),
                 cases.end());
    for (auto& c : cases)
        runOnce (c, noise);
    for (int r = 0; r < repeats; ++r)
        for (auto& c : cases)
            c.times.push_back (runOnce (c, noise));

    std::printf ("%d cell bands (main stage and nine peaks each), periods of %d samples, %s; median of %d\n", bands,
                 period, still ? "stages at rest" : "every stage ramping", repeats);
    for (const auto& c : cases)
        std::printf ("%-36s %8.2f ns/frame\n", c.name.c_str(), c.median() * 1e9 / frames);
    return 0;
}
