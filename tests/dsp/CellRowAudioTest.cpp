// A row of detected-cell bands' audio as one wavefront (every band's main stage, its nine cells'
// peak filters with their use masks, and the band's "changed or as it came" step) against each
// band in turn, each stage ticked sample by sample: every lane width, rows of 1 … 32 bands, runs of
// 1 … 16 samples that split control periods anywhere (so ramps land mid-run), cells used on some
// samples only, signed zeros, infinities and tiny states, and the guard at a period's end.

#include "CellRowAudio.h"
#include "FilterDesign.h"
#include "LaneWidths.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int interval = 16;

bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof a) == 0; }

/** A band's stages and its cells' use over one run, as the control half leaves them. */
struct Band
{
    qiv::SmoothedBiquad main[2];
    qiv::SpectralCells cells;
    qiv::CellUse use;
};

/** What the band path does with the stages alone: the ramp step, then the section, no guards. */
double tickPlain (qiv::SmoothedBiquad& st, double x)
{
    if (st.rampLeft > 0)
        st.stepRamp();
    const auto& c = st.current;
    const double y = c.b0 * x + st.s1;
    st.s1 = (c.b1 * x - c.a1 * y) + st.s2;
    st.s2 = c.b2 * x - c.a2 * y;
    return y;
}

/** Each band in turn over the run, each sample through each stage in turn, per channel. */
void runBandByBand (std::vector<std::unique_ptr<Band>>& row, double (*run)[2], int length, bool guard)
{
    for (auto& b : row)
    {
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const double x = run[i][ch];
                double y = tickPlain (b->main[ch], x);
                for (int k = 0; k < qiv::numCells; ++k)
                {
                    const double p = tickPlain (b->cells.cell[k].peak[ch], y);
                    if (b->use.everyUsed[k] || b->use.mask[k][i] != 0.0)
                        y = p;
                }
                run[i][ch] = y != x ? y : x;
            }
        if (guard)
            for (int ch = 0; ch < 2; ++ch)
            {
                b->main[ch].guardStates();
                for (auto& c : b->cells.cell)
                    c.peak[ch].guardStates();
            }
    }
}

/** Two copies of a row, and the randomness that drives both alike. */
struct Rows
{
    std::vector<std::unique_ptr<Band>> plain, front;
    std::mt19937 rng;

    Rows (int bands, unsigned seed) : rng (seed)
    {
        for (int b = 0; b < bands; ++b)
        {
            plain.push_back (std::make_unique<Band>());
            front.push_back (std::make_unique<Band>());
        }
    }

    double unit() { return std::uniform_real_distribution<double> (0.0, 1.0) (rng); }

    qiv::BiquadCoeffs bell()
    {
        return qiv::designBiquad (0, 40.0 * std::pow (400.0, unit()), 0.3 + 6.0 * unit(), -18.0 + 36.0 * unit(), fs);
    }

    /** A control step: some stages of some bands get a new design (both channels alike), the
        rest hold theirs. */
    void controlStep()
    {
        for (size_t b = 0; b < plain.size(); ++b)
        {
            auto retarget = [&] (qiv::SmoothedBiquad* x, qiv::SmoothedBiquad* y) {
                const auto c = bell();
                for (int ch = 0; ch < 2; ++ch)
                    x[ch].setTarget (c), y[ch].setTarget (c);
            };
            const bool still = rng() % 4 == 0;
            if (! still && rng() % 2 == 0)
                retarget (plain[b]->main, front[b]->main);
            for (int k = 0; k < qiv::numCells; ++k)
                if (! still && rng() % 3 != 0)
                    retarget (plain[b]->cells.cell[k].peak, front[b]->cells.cell[k].peak);
        }
    }

    /** Each cell's use over the next run: throughout, never, or sample by sample. */
    void drawUse (int length)
    {
        for (size_t b = 0; b < plain.size(); ++b)
            for (int k = 0; k < qiv::numCells; ++k)
            {
                const int how = (int) (rng() % 4);
                bool every = true;
                for (int i = 0; i < length; ++i)
                {
                    const bool used = how == 0 || (how == 2 && rng() % 3 != 0);
                    every = every && used;
                    plain[b]->use.mask[k][i] = front[b]->use.mask[k][i] = qiv::lanebits::maskOf (used);
                }
                plain[b]->use.everyUsed[k] = front[b]->use.everyUsed[k] = every;
            }
    }

    /** Sets a state of both copies of one band's stage. */
    void setState (int b, int stage, int ch, double s1, double s2)
    {
        for (auto* row : { &plain, &front })
        {
            auto& band = *(*row)[(size_t) b];
            auto& st = stage == 0 ? band.main[ch] : band.cells.cell[stage - 1].peak[ch];
            st.s1 = s1;
            st.s2 = s2;
        }
    }
};

::testing::AssertionResult sameStage (const qiv::SmoothedBiquad& got, const qiv::SmoothedBiquad& want)
{
    if (! sameBits (got.s1, want.s1) || ! sameBits (got.s2, want.s2))
        return ::testing::AssertionFailure() << "states " << got.s1 << ", " << got.s2 << " against " << want.s1
                                             << ", " << want.s2;
    if (std::memcmp (&got.current, &want.current, sizeof got.current) != 0 || got.rampLeft != want.rampLeft
        || got.identity != want.identity)
        return ::testing::AssertionFailure() << "coefficients or ramp: rampLeft " << got.rampLeft << " against "
                                             << want.rampLeft;
    return ::testing::AssertionSuccess();
}

void expectSameRows (const Rows& r, const char* when)
{
    for (size_t b = 0; b < r.plain.size(); ++b)
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE (sameStage (r.front[b]->main[ch], r.plain[b]->main[ch])) << when << ": band " << b << " main, channel " << ch;
            for (int k = 0; k < qiv::numCells; ++k)
                ASSERT_TRUE (sameStage (r.front[b]->cells.cell[k].peak[ch], r.plain[b]->cells.cell[k].peak[ch]))
                    << when << ": band " << b << " cell " << k << ", channel " << ch;
        }
}

std::vector<qiv::CellRowBand> rowOf (std::vector<std::unique_ptr<Band>>& bands)
{
    std::vector<qiv::CellRowBand> row;
    for (auto& b : bands)
        row.push_back ({ b->main, &b->cells, &b->use });
    return row;
}

/** How the periods of a test split into runs. */
const std::vector<std::vector<int>> splits = { { 16 }, { 5, 11 }, { 1, 1, 14 }, { 7, 9 }, { 15, 1 }, { 3, 4, 2, 7 } };
} // namespace

TEST (CellRowAudio, GivesEachBandInTurnStageByStageAtEveryWidth)
{
    // Row sizes around the register widths, and the 32 bands of the engine.
    for (int bands : { 1, 2, 3, 5, 8, 9, 32 })
        for (int width : lanetest::cellLaneWidths())
        {
            SCOPED_TRACE (std::to_string (bands) + " bands, " + lanetest::laneName (width));
            Rows r (bands, 7u + (unsigned) bands);
            std::uniform_real_distribution<double> noise (-1.0, 1.0);
            r.controlStep();  // the first designs are taken at once

            for (int period = 0; period < 2 * (int) splits.size(); ++period)
            {
                r.controlStep();
                int start = 0;
                for (int length : splits[(size_t) period % splits.size()])
                {
                    r.drawUse (length);
                    for (int b = 0; b < bands; ++b)
                        ASSERT_TRUE (qiv::fitsCellRow (r.front[(size_t) b]->main, r.front[(size_t) b]->cells));
                    double want[interval][2], got[interval][2];
                    for (int i = 0; i < length; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            want[i][ch] = got[i][ch] = noise (r.rng);
                    const bool ends = start + length == interval;
                    runBandByBand (r.plain, want, length, ends);
                    auto row = rowOf (r.front);
                    qiv::runCellRow (row.data(), bands, got, length, width, ends);

                    for (int i = 0; i < length; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            ASSERT_TRUE (sameBits (got[i][ch], want[i][ch]))
                                << "period " << period << " from " << start << ", sample " << i << " channel " << ch
                                << ": " << got[i][ch] << " against " << want[i][ch];
                    expectSameRows (r, "after a run");
                    start += length;
                }
            }
        }
}

TEST (CellRowAudio, LandsEachBandsRampWhereItEndsWhenTheBandsEndApart)
{
    // Each band's ramps began some samples before the run (band b: b % 7), so its lane lands at
    // its own visit; several lanes land together, some before the run's last sample, some after.
    for (int bands : { 4, 11, 32 })
        for (int width : lanetest::cellLaneWidths())
            for (int length : { 3, 8, 16 })
            {
                SCOPED_TRACE (std::to_string (bands) + " bands, " + lanetest::laneName (width) + ", runs of "
                              + std::to_string (length));
                Rows r (bands, 11u + (unsigned) bands);
                std::uniform_real_distribution<double> noise (-1.0, 1.0);
                r.controlStep();
                r.controlStep();
                for (int b = 0; b < bands; ++b)
                    for (auto* row : { &r.plain, &r.front })
                    {
                        auto& band = *(*row)[(size_t) b];
                        for (int ch = 0; ch < 2; ++ch)
                            for (int ahead = 0; ahead < b % 7; ++ahead)
                            {
                                if (band.main[ch].rampLeft > 0)
                                    band.main[ch].stepRamp();
                                for (auto& c : band.cells.cell)
                                    if (c.peak[ch].rampLeft > 0)
                                        c.peak[ch].stepRamp();
                            }
                    }
                for (int run = 0; run < 2; ++run)
                {
                    r.drawUse (length);
                    double want[interval][2], got[interval][2];
                    for (int i = 0; i < length; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            want[i][ch] = got[i][ch] = noise (r.rng);
                    runBandByBand (r.plain, want, length, run == 1);
                    auto row = rowOf (r.front);
                    qiv::runCellRow (row.data(), bands, got, length, width, run == 1);
                    for (int i = 0; i < length; ++i)
                        for (int ch = 0; ch < 2; ++ch)
                            ASSERT_TRUE (sameBits (got[i][ch], want[i][ch]))
                                << "run " << run << ", sample " << i << " channel " << ch << ": " << got[i][ch]
                                << " against " << want[i][ch];
                    expectSameRows (r, "after a run");
                }
            }
}

TEST (CellRowAudio, CarriesSignedZerosInfinitiesAndTinyStatesAsEachBandInTurn)
{
    struct Case
    {
        const char* name;
        double input;   // every sample of the run, both channels
        double state;   // both states of every stage of band 1, channel 0
        bool guard;
    };
    const Case cases[] = {
        // Silence of −0 through zero states: the stages give +0, so the bands pass the −0 on.
        { "negative zeros", -0.0, 0.0, false },
        // Tiny states stay within the run and are flushed at a period's end.
        { "tiny states, guarded", 1e-3, 1e-30, true },
        { "tiny states", 1e-3, -1e-30, false },
        // An infinite sample turns the states into NaN; the guard clears them.
        { "infinite input, guarded", INFINITY, 0.0, true },
        { "NaN states", 0.25, NAN, false },
        { "NaN states, guarded", 0.25, NAN, true },
    };
    for (const auto& c : cases)
        for (int width : lanetest::cellLaneWidths())
        {
            SCOPED_TRACE (std::string (c.name) + ", " + lanetest::laneName (width));
            constexpr int bands = 6;
            Rows r (bands, 3u);
            r.controlStep();
            r.controlStep();
            for (int s = 0; s < qiv::cellRowStages; ++s)
                r.setState (1, s, 0, c.state, c.state);
            if (c.input == -0.0 && ! std::signbit (c.state))
                for (int b = 0; b < bands; ++b)
                    for (int s = 0; s < qiv::cellRowStages; ++s)
                        for (int ch = 0; ch < 2; ++ch)
                            r.setState (b, s, ch, 0.0, 0.0);
            constexpr int length = interval;
            r.drawUse (length);
            double want[interval][2], got[interval][2];
            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    want[i][ch] = got[i][ch] = c.input;
            runBandByBand (r.plain, want, length, c.guard);
            auto row = rowOf (r.front);
            qiv::runCellRow (row.data(), bands, got, length, width, c.guard);
            for (int i = 0; i < length; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    ASSERT_TRUE (sameBits (got[i][ch], want[i][ch]))
                        << "sample " << i << " channel " << ch << ": " << got[i][ch] << " against " << want[i][ch];
            expectSameRows (r, c.name);
        }
}

TEST (CellRowAudio, TakesOnlyBandsWhoseStagesRampAlike)
{
    auto band = std::make_unique<Band>();
    const auto a = qiv::designBiquad (0, 1000.0, 1.0, 6.0, fs), b = qiv::designBiquad (0, 2000.0, 2.0, -6.0, fs);
    for (int ch = 0; ch < 2; ++ch)
    {
        band->main[ch].setTarget (a);
        for (auto& c : band->cells.cell)
            c.peak[ch].setTarget (a);
    }
    EXPECT_TRUE (qiv::fitsCellRow (band->main, band->cells)) << "all at rest";

    for (int ch = 0; ch < 2; ++ch)
        band->cells.cell[3].peak[ch].setTarget (b);
    EXPECT_TRUE (qiv::fitsCellRow (band->main, band->cells)) << "one cell ramping";

    band->cells.cell[3].peak[0].stepRamp();
    band->cells.cell[3].peak[1].stepRamp();
    for (int ch = 0; ch < 2; ++ch)
        band->main[ch].setTarget (b);
    EXPECT_FALSE (qiv::fitsCellRow (band->main, band->cells)) << "ramps that end at different samples";

    auto other = std::make_unique<Band>();
    for (int ch = 0; ch < 2; ++ch)
        other->main[ch].setTarget (ch == 0 ? a : b);
    EXPECT_FALSE (qiv::fitsCellRow (other->main, other->cells)) << "channels with different coefficients";

    auto third = std::make_unique<Band>();
    for (int ch = 0; ch < 2; ++ch)
        third->main[ch].setTarget (a);
    third->main[0].setTarget (b);
    EXPECT_FALSE (qiv::fitsCellRow (third->main, third->cells)) << "one channel ramping";
}

TEST (CellRowAudio, TakesABandExactlyWhenEveryRampingStageEndsAtOneSample)
{
    // Every mix of ramps left (none, 5, 16) over the main stage and the nine peaks, and a peak
    // whose channels part: the band fits iff the channels go together and every stage that
    // ramps has the same ramp left; the peaks' part, taken on its own first, gives the same.
    auto band = std::make_unique<Band>();
    const int lefts[] = { 0, 5, 16 };
    int cases = 0, fits = 0;
    for (int parted = -1; parted < qiv::numCells; ++parted)
        for (int code = 0; code < 59049; code += parted < 0 ? 1 : 7)  // 3^10 mixes; a sample of them with parted channels
        {
            int digits = code;
            const int mainLeft = lefts[digits % 3];
            digits /= 3;
            band->main[0].rampLeft = band->main[1].rampLeft = mainLeft;
            bool expected = true;
            int common = mainLeft;
            for (int k = 0; k < qiv::numCells; ++k)
            {
                const int left = lefts[digits % 3];
                digits /= 3;
                auto& peak = band->cells.cell[k].peak;
                peak[0].rampLeft = left;
                peak[1].rampLeft = k == parted ? (left == 16 ? 5 : 16) : left;
                expected = expected && peak[0].rampLeft == peak[1].rampLeft;
                if (left > 0)
                {
                    expected = expected && (common == 0 || common == left);
                    common = left;
                }
            }
            ++cases;
            fits += expected ? 1 : 0;
            ASSERT_EQ (qiv::fitsCellRow (band->main, band->cells), expected) << "case " << code << ", parted " << parted;
            ASSERT_EQ (qiv::fitsCellRow (band->main, qiv::cellPeakRamps (band->cells)), expected)
                << "case " << code << ", parted " << parted;
        }
    EXPECT_GT (fits, 1000) << "of " << cases;
}
