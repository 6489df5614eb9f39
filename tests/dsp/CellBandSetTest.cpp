// The control of many cell bands' cells together, band after band in the lanes, then each
// band's peaks on its own, against each band's cells sample by sample: samples, gains,
// envelopes, states and use masks, at every lane width, for bands that differ in every setting
// and sit below their threshold, in the knee, above it, release to 0 and snap, or are taken
// out of the row while their detectors ramp.

#include "CellBandSet.h"
#include "CellUse.h"
#include "Dynamics.h"
#include "LaneWidths.h"
#include "SpectralCells.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

struct BandCase
{
    const char* name;
    double freq, q;
    float thresholdDb, rangeDb, attackMs, releaseMs;
    double level;        // detector level while loud
    int engagedUntil;    // control steps; disengaged from then on (the cells release to 0)
    int movesAt;         // control step at which the band moves (its detectors ramp), or −1
};

// Quiet: below the threshold, the gains stay 0 and no cell is used. Knee: the level around the
// threshold. Loud: every cell above the knee. ±60: the threshold at either end.
const BandCase bands[] = {
    { "quiet", 300.0, 1.0, -20.0f, -12.0f, 5.0f, 50.0f, 1e-4, 1000, -1 },
    { "knee", 1000.0, 2.0, -30.0f, -9.0f, 1.0f, 20.0f, 0.05, 1000, -1 },
    { "loud boost", 4000.0, 0.7, -40.0f, 12.0f, 0.5f, 5.0f, 4.0, 1000, 50 },
    { "releasing", 150.0, 1.5, -50.0f, -24.0f, 2.0f, 1.0f, 0.5, 60, -1 },
    { "threshold -60", 8000.0, 3.0, -60.0f, -30.0f, 10.0f, 100.0f, 0.2, 1000, -1 },
    { "threshold 0", 60.0, 0.5, 0.0f, 30.0f, 0.1f, 300.0f, 3.0, 1000, 90 },
    { "top", 20000.0, 0.3, -25.0f, 6.0f, 3.0f, 30.0f, 0.3, 120, -1 },
};
constexpr int numBandCases = (int) (sizeof bands / sizeof bands[0]);

qiv::CellDynamics dynamicsOf (const BandCase& b, int step, int width)
{
    qiv::CellDynamics d;
    d.thresholdDb = b.thresholdDb;
    d.rangeDb = b.rangeDb;
    d.thresholdPower = qiv::thresholdPowerOf (b.thresholdDb);
    d.attackCoeff = qiv::attackCoefficient (b.attackMs, fs);
    d.releaseCoeff = qiv::releaseCoefficient (b.releaseMs, fs);
    d.powerCoeff = qiv::detectorPowerCoefficient (fs);
    d.engaged = step < b.engagedUntil;
    d.laneWidth = width;
    return d;
}

void expectSameStage (const qiv::SmoothedBiquad& x, const qiv::SmoothedBiquad& y, const std::string& where)
{
    EXPECT_TRUE (sameBits (x.s1, y.s1) && sameBits (x.s2, y.s2)) << where;
    EXPECT_EQ (x.current, y.current) << where;
    EXPECT_EQ (x.rampLeft, y.rampLeft) << where;
}

/** The first `count` band cases over many control steps: the row (bands whose detectors rest)
    and each band on its own (the others) against the chain sample by sample. */
void checkRow (int count, int width)
{
    std::vector<std::unique_ptr<qiv::SpectralCells>> row, chain;
    std::vector<qiv::CellUse> uses ((size_t) count);
    for (int b = 0; b < count; ++b)
    {
        row.push_back (std::make_unique<qiv::SpectralCells>());
        chain.push_back (std::make_unique<qiv::SpectralCells>());
    }
    std::mt19937 rng (3);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    auto set = std::make_unique<qiv::CellBandSet>();
    int rowSteps = 0;

    for (int step = 0; step < 200; ++step)
    {
        const int length = 1 + (step * 5) % qiv::CellBandSet::runCapacity;
        set->count = 0;
        std::vector<std::vector<std::array<double, 2>>> audio ((size_t) count), expected ((size_t) count);
        std::vector<std::vector<std::array<double, qiv::numCells>>> gainAfter ((size_t) count);
        for (int b = 0; b < count; ++b)
        {
            const auto& bc = bands[b];
            const auto dyn = dynamicsOf (bc, step, width);
            const double freq = step >= bc.movesAt && bc.movesAt >= 0 ? bc.freq * 1.3 : bc.freq;
            qiv::updateSpectralCells (*row[(size_t) b], freq, bc.q, fs, dyn.engaged);
            qiv::updateSpectralCells (*chain[(size_t) b], freq, bc.q, fs, dyn.engaged);

            const double level = step % 40 < 25 ? bc.level : bc.level * 1e-3;
            double detector[qiv::cellRunCapacity][2];
            audio[(size_t) b].resize ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                detector[i][0] = white (rng) * level;
                detector[i][1] = white (rng) * level * 0.7;
                audio[(size_t) b][(size_t) i] = { white (rng), white (rng) };
            }
            expected[(size_t) b] = audio[(size_t) b];
            for (int i = 0; i < length; ++i)
            {
                auto& y = expected[(size_t) b][(size_t) i];
                qiv::tickSpectralCells (*chain[(size_t) b], detector[i][0], detector[i][1], y[0], y[1], dyn);
                std::array<double, qiv::numCells> g;
                for (int k = 0; k < qiv::numCells; ++k)
                    g[(size_t) k] = chain[(size_t) b]->cell[k].gainDb;
                gainAfter[(size_t) b].push_back (g);
            }

            if (qiv::cellDetectorsRest (*row[(size_t) b]))
            {
                const int n = set->count++;
                set->cells[n] = row[(size_t) b].get();
                set->use[n] = &uses[(size_t) b];
                set->dynamics[n] = dyn;
                std::memcpy (set->source[n], detector, sizeof (double) * 2 * (size_t) length);
            }
            else
                ASSERT_TRUE (qiv::controlSpectralCells (*row[(size_t) b], detector, length, dyn, uses[(size_t) b]));
        }
        rowSteps += set->count == count ? 1 : 0;
        qiv::controlCellBandSet (*set, length, width);

        for (int b = 0; b < count; ++b)
        {
            const std::string where = std::string (bands[b].name) + ", step " + std::to_string (step);
            auto& use = uses[(size_t) b];
            ASSERT_TRUE (use.ready) << where;
            for (int k = 0; k < qiv::numCells; ++k)
            {
                bool every = true;
                for (int i = 0; i < length; ++i)
                {
                    const bool used = gainAfter[(size_t) b][(size_t) i][(size_t) k] != 0.0;
                    every = every && used;
                    EXPECT_TRUE (sameBits (use.mask[k][i], used ? qiv::lanebits::maskOf (true) : 0.0))
                        << where << ", cell " << k << ", sample " << i;
                }
                EXPECT_EQ (use.everyUsed[k], every) << where << ", cell " << k;
            }
            auto* pairs = reinterpret_cast<double (*)[2]> (audio[(size_t) b].data());
            qiv::filterSpectralCells (*row[(size_t) b], use, pairs, length);
            for (int i = 0; i < length; ++i)
                for (int c = 0; c < 2; ++c)
                    ASSERT_TRUE (sameBits (pairs[i][c], expected[(size_t) b][(size_t) i][(size_t) c]))
                        << where << ", sample " << i << ": " << pairs[i][c] << " against "
                        << expected[(size_t) b][(size_t) i][(size_t) c];
            for (int k = 0; k < qiv::numCells; ++k)
            {
                const auto& x = row[(size_t) b]->cell[k];
                const auto& y = chain[(size_t) b]->cell[k];
                ASSERT_TRUE (sameBits (x.gainDb, y.gainDb)) << where << ", cell " << k << ": " << x.gainDb << " against " << y.gainDb;
                ASSERT_TRUE (sameBits (x.envelope, y.envelope)) << where << ", cell " << k;
                for (int ch = 0; ch < 2; ++ch)
                {
                    expectSameStage (x.detector[ch], y.detector[ch], where + ", detector of cell " + std::to_string (k));
                    expectSameStage (x.peak[ch], y.peak[ch], where + ", peak of cell " + std::to_string (k));
                }
            }
            if (step % 16 == 15)
            {
                qiv::guardSpectralCells (*row[(size_t) b]);
                qiv::guardSpectralCells (*chain[(size_t) b]);
            }
        }
    }
    EXPECT_GT (rowSteps, 100) << "the row took every band on most steps";
}
} // namespace

TEST (CellBandSet, EveryBandsControlInOneRowEqualsEachBandSampleBySample)
{
    for (int width : lanetest::cellLaneWidths())
    {
        if (width == 1)
            continue;  // the chain sample by sample is the reference
        SCOPED_TRACE (lanetest::laneName (width));
        checkRow (numBandCases, width);  // 63 cells: the last register part filled at every width
    }
}

TEST (CellBandSet, OneOrTwoBandsLeaveTheRowsSpareLanesUnwritten)
{
    for (int width : lanetest::cellLaneWidths())
        for (int count : { 1, 2 })
        {
            if (width == 1)
                continue;
            SCOPED_TRACE (lanetest::laneName (width) + ", " + std::to_string (count) + " bands");
            checkRow (count, width);
        }
}

TEST (CellBandSet, TheCellsStopBeingUsedWhereTheirGainsSnapToZero)
{
    // Cells whose gains fall to 0 mid-run: the use masks have both values within one run.
    auto cells = std::make_unique<qiv::SpectralCells>();
    qiv::CellUse use;
    auto set = std::make_unique<qiv::CellBandSet>();
    const auto& bc = bands[3];  // releasing, 1 ms
    bool sawSnap = false;
    std::mt19937 rng (8);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    for (int step = 0; step < 1000 && ! sawSnap; ++step)
    {
        const auto dyn = dynamicsOf (bc, step, lanetest::cellLaneWidths().back());
        qiv::updateSpectralCells (*cells, bc.freq, bc.q, fs, dyn.engaged);
        if (! qiv::cellDetectorsRest (*cells))
            continue;
        set->count = 1;
        set->cells[0] = cells.get();
        set->use[0] = &use;
        set->dynamics[0] = dyn;
        for (int i = 0; i < qiv::CellBandSet::runCapacity; ++i)
            for (int c = 0; c < 2; ++c)
                set->source[0][i][c] = step < bc.engagedUntil ? white (rng) : 0.0;
        qiv::controlCellBandSet (*set, qiv::CellBandSet::runCapacity, dyn.laneWidth);
        for (int k = 0; k < qiv::numCells; ++k)
            sawSnap = sawSnap || (! use.everyUsed[k] && sameBits (use.mask[k][0], qiv::lanebits::maskOf (true))
                                  && use.mask[k][qiv::CellBandSet::runCapacity - 1] == 0.0);
    }
    EXPECT_TRUE (sawSnap);
}

TEST (CellBandSet, GuardsTheDetectorStatesWhenAskedAsEachStagesOwnGuard)
{
    // One detector stage whose states need the guard (signed zeros, tiny, denormal, infinite or
    // NaN) among ordinary ones, in each of the nine cells' channels: after the row's control with the
    // guard asked for, every detector state holds the bits of the band's own control followed by
    // each stage's guardStates.
    const double inf = std::numeric_limits<double>::infinity();
    const double odd[] = { -0.0, 1e-30, -9.99e-26, std::numeric_limits<double>::denorm_min(), inf, -inf,
                           std::numeric_limits<double>::quiet_NaN() };
    const auto& bc = bands[1];
    auto plant = [] (qiv::SpectralCells& cells, int position, double value) {
        for (int k = 0; k < qiv::numCells; ++k)
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& d = cells.cell[k].detector[ch];
                d.s1 = 0.01 * (k + 1) * (ch == 0 ? 1.0 : -1.0);
                d.s2 = -0.003 * (k + 2);
            }
        // Both states of the stage, so that a tiny or zero pair stays so over a silent run.
        auto& d = cells.cell[position / 2].detector[position % 2];
        d.s1 = d.s2 = value;
    };
    for (int width : lanetest::cellLaneWidths())
    {
        if (width == 1)
            continue;
        const auto dyn = dynamicsOf (bc, 0, width);
        for (double value : odd)
            for (int position = 0; position < 2 * qiv::numCells; ++position)
            {
                auto own = std::make_unique<qiv::SpectralCells>();
                auto inRow = std::make_unique<qiv::SpectralCells>();
                for (auto* cells : { own.get(), inRow.get() })
                {
                    qiv::updateSpectralCells (*cells, bc.freq, bc.q, fs, true);
                    plant (*cells, position, value);
                }
                ASSERT_TRUE (qiv::cellDetectorsRest (*inRow));
                double silence[qiv::cellRunCapacity][2] {};
                qiv::CellUse ownUse, rowUse;
                ASSERT_TRUE (qiv::controlSpectralCells (*own, silence, qiv::cellRunCapacity, dyn, ownUse));
                for (auto& c : own->cell)
                    for (auto& d : c.detector)
                        d.guardStates();

                auto set = std::make_unique<qiv::CellBandSet>();
                set->count = 1;
                set->cells[0] = inRow.get();
                set->use[0] = &rowUse;
                set->dynamics[0] = dyn;
                set->guardDetectors = true;
                qiv::controlCellBandSet (*set, qiv::cellRunCapacity, width);
                for (int k = 0; k < qiv::numCells; ++k)
                    for (int ch = 0; ch < 2; ++ch)
                    {
                        const auto &x = inRow->cell[k].detector[ch], &y = own->cell[k].detector[ch];
                        ASSERT_TRUE (sameBits (x.s1, y.s1) && sameBits (x.s2, y.s2))
                            << lanetest::laneName (width) << ", " << value << " in stage " << position << ": cell " << k
                            << " channel " << ch << " holds (" << x.s1 << ", " << x.s2 << "), its own guard gives ("
                            << y.s1 << ", " << y.s2 << ")";
                    }
            }
    }
}
