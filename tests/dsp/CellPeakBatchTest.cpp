// The detected cells' peak designs of a control step, made for many cell bands together in
// lanes: every lane width and every row of a batch as designBiquad designs one peak, and a batch
// of cell bands as each band's own control step, while layouts move and bands engage and release.

#include "BellDesignBatch.h"
#include "FilterDesign.h"
#include "LaneWidths.h"
#include "SpectralCells.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

bool sameBits (const qiv::BiquadCoeffs& x, const qiv::BiquadCoeffs& y)
{
    return std::memcmp (&x, &y, sizeof x) == 0;
}

/** Gains a cell may hold: 0 and −0, tiny ones around the activity bound of 1e-7 dB and the
    follower's snap to 0, the design clamp and past it, and the largest finite values. */
const double cellGains[] = { 0.0,     -0.0,  1e-300, -1e-12, 5e-8,  -1.5e-7, 0.01, -3.0,
                             6.0,     -24.0, 47.999, 48.0,   -48.0, 60.0,    -60.0, 1e300,
                             -1e300 };

/** The whole state a peak design leaves in a stage. */
void expectSameStage (const qiv::SmoothedBiquad& x, const qiv::SmoothedBiquad& y, const std::string& where)
{
    EXPECT_TRUE (sameBits (x.current, y.current)) << where;
    EXPECT_TRUE (sameBits (x.target, y.target)) << where;
    if (x.rampLeft > 0)
        EXPECT_TRUE (sameBits (x.step, y.step)) << where;
    EXPECT_EQ (x.rampLeft, y.rampLeft) << where;
    EXPECT_EQ (x.initialised, y.initialised) << where;
    EXPECT_EQ (x.identity, y.identity) << where;
}
} // namespace

/** Rows of every count from one to all cells of all bands, with the table's gains (clamped as
    the cells clamp them) over shapes from 10 Hz to 0.45·fs and Q 0.5 to 40: every width gives in
    every row the bits of designBiquad's Bell at that centre, Q and gain. */
TEST (CellPeakBatch, EveryWidthGivesEachRowTheOneByOneDesign)
{
    constexpr int most = qiv::numBands * qiv::numCells;
    struct Row
    {
        double freq, q, gain;
    };
    std::vector<Row> table;
    std::mt19937 random (11);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    for (int i = 0; i < most; ++i)
    {
        const double freq = i == 0 ? 10.0 : (i == 1 ? 0.45 * fs : 10.0 * std::pow (0.45 * fs / 10.0, unit (random)));
        const double q = i % 5 == 0 ? 40.0 : 0.5 + 39.5 * unit (random);
        table.push_back ({ freq, q, cellGains[(size_t) i % std::size (cellGains)] });
    }

    auto rows = std::make_unique<qiv::BellRows<most>>();
    for (int count : { 1, 2, 7, 8, 9, 17, 64, 287, most })
        for (int width : lanetest::cellLaneWidths())
        {
            rows->count = 0;
            for (int i = 0; i < count; ++i)
                rows->add (qiv::biquadShape (table[(size_t) i].freq, table[(size_t) i].q, fs),
                           qiv::clampDesignGain (table[(size_t) i].gain));
            // Left over from the width before, a row the design missed would pass.
            for (auto& coefficient : rows->coeffs)
                std::fill (std::begin (coefficient), std::end (coefficient), -1.0);
            double* const out[5] = { rows->coeffs[0], rows->coeffs[1], rows->coeffs[2], rows->coeffs[3], rows->coeffs[4] };
            qiv::designBellRowsAt (width, rows->cosine, rows->alpha, rows->gainDb, out, rows->count);
            for (int i = 0; i < count; ++i)
            {
                const auto& r = table[(size_t) i];
                const auto want = qiv::designBiquad (qiv::typeBell, r.freq, r.q, r.gain, fs);
                ASSERT_TRUE (sameBits (rows->designed (i), want))
                    << lanetest::laneName (width) << ", " << count << " rows, row " << i << ": " << r.freq << " Hz, Q "
                    << r.q << ", " << r.gain << " dB";
            }
        }
}

/** Six cell bands over many control steps, their cells' gains set from the table, their peaks
    designed in one batch per step at each width, against twins that take each band's own
    updateSpectralCells: the same peak stages, sums and activity. One band glides so that its
    layout moves at every step; one is engaged only now and then and one never, so that bands
    enter and leave the active state while their gains release; one sits at the top of the range
    where the upper cells' centres clamp. */
TEST (CellPeakBatch, ABatchOfCellBandsEqualsEachBandOnItsOwn)
{
    struct Band
    {
        double freqFrom, freqTo, q;
        int engagedEvery;  // engaged at steps divisible by this; 0: never
    };
    const Band bands[] = {
        { 1000.0, 1000.0, 1.0, 1 },   // at rest: only the gains move
        { 200.0, 5000.0, 2.5, 1 },    // glides: a new layout at every step
        { 21000.0, 21000.0, 0.3, 1 }, // upper cells clamped at 0.45·fs
        { 60.0, 60.0, 20.0, 3 },      // engaged now and then
        { 3000.0, 3000.0, 0.1, 0 },   // never engaged: active only while a gain is held
        { 8000.0, 7000.0, 5.0, 2 },
    };
    constexpr int numCellBands = (int) std::size (bands);
    constexpr int steps = 40;

    for (int width : lanetest::cellLaneWidths())
    {
        auto batched = std::make_unique<qiv::SpectralCells[]> (numCellBands);
        auto alone = std::make_unique<qiv::SpectralCells[]> (numCellBands);
        std::mt19937 random (7);
        std::uniform_int_distribution<size_t> pick (0, std::size (cellGains) + 3);
        bool sawEntering = false, sawLeaving = false;
        for (int step = 0; step < steps; ++step)
        {
            auto peaks = std::make_unique<qiv::BellDesignBatch>();
            for (int b = 0; b < numCellBands; ++b)
            {
                const auto& band = bands[b];
                // Gains as the followers leave them; some cells keep theirs, so not every peak moves,
                // and after step 30 all release to 0 so that every band leaves the active state.
                for (int k = 0; k < qiv::numCells; ++k)
                {
                    const size_t i = pick (random);
                    double gain = i < std::size (cellGains) ? cellGains[i] : batched[b].cell[k].gainDb;
                    if (step >= 30)
                        gain = 0.0;
                    batched[b].cell[k].gainDb = alone[b].cell[k].gainDb = gain;
                }
                const double freq = band.freqFrom + (band.freqTo - band.freqFrom) * step / steps;
                const bool engaged = band.engagedEvery > 0 && step % band.engagedEvery == 0 && step < 30;
                const bool wasActive = alone[b].active;
                qiv::startSpectralCells (batched[b], freq, band.q, fs, engaged, *peaks);
                qiv::updateSpectralCells (alone[b], freq, band.q, fs, engaged);
                sawEntering = sawEntering || (! wasActive && alone[b].active);
                sawLeaving = sawLeaving || (wasActive && ! alone[b].active);
            }
            qiv::designBellBatch (*peaks, width);
            qiv::applyBellDesigns (*peaks);

            for (int b = 0; b < numCellBands; ++b)
            {
                const std::string where = lanetest::laneName (width) + ", step " + std::to_string (step) + ", band "
                                          + std::to_string (b);
                EXPECT_EQ (batched[b].active, alone[b].active) << where;
                EXPECT_EQ (batched[b].gainSumDb, alone[b].gainSumDb) << where;
                for (int k = 0; k < qiv::numCells; ++k)
                {
                    const auto& c = batched[b].cell[k];
                    for (int ch = 0; ch < 2; ++ch)
                        expectSameStage (c.peak[ch], alone[b].cell[k].peak[ch],
                                         where + ", cell " + std::to_string (k) + ", channel " + std::to_string (ch));
                    expectSameStage (c.peak[1], c.peak[0], where + ", cell " + std::to_string (k) + ", both channels");
                    // And the outside truth: the target is the cell's Bell as designBiquad makes it.
                    EXPECT_TRUE (sameBits (c.peak[0].target,
                                           qiv::designBiquad (qiv::typeBell, c.centreFreq, c.cellQ, c.gainDb, fs)))
                        << where << ", cell " << k;
                }
            }
        }
        EXPECT_TRUE (sawEntering && sawLeaving) << "the fixture must move bands in and out of the active state";
    }
}

/** Setting a cell's designed peak as the target of both channel stages, in every state a stage
    pair may be in, against the outside truth of each channel's own SmoothedBiquad::setTarget:
    both forms (the one for processors without AVX2 and the one this processor runs) leave every
    coefficient, step, flag and state bit for bit as two setTargets do. */
TEST (CellPeakBatch, PeakTargetsSetBothChannelsAsEachStageOwnSetTargetDoes)
{
    enum Start
    {
        reset,            // not initialised: the design is taken at once
        restOnDesign,     // at rest on the very design: nothing changes
        restElsewhere,    // at rest on other coefficients: a new ramp
        rampToDesign,     // mid-ramp towards the design: a new ramp from where it is
        rampElsewhere,    // mid-ramp towards other coefficients
        restOnIdentity,   // at rest on the identity, as a cell that never moved
        numStarts
    };
    const char* names[] = { "reset", "at rest on the design", "at rest elsewhere", "ramping to the design",
                            "ramping elsewhere", "at rest on the identity" };
    const double gains[] = { 0.0, -3.0, 6.0, 0.01, -24.0 };

    using SetTargets = void (*) (const qiv::BellDesignBatch&);
    const std::pair<const char*, SetTargets> forms[] = { { "one by one", qiv::setCellPeakTargetsOneByOne },
                                                         { "as this processor runs", qiv::setCellPeakTargets } };
    for (const auto& [formName, setTargets] : forms)
    {
        std::vector<qiv::SpectralCell> cells ((size_t) numStarts * std::size (gains));
        auto peaks = std::make_unique<qiv::BellDesignBatch>();
        for (size_t i = 0; i < cells.size(); ++i)
        {
            auto& c = cells[i];
            c.shape = qiv::biquadShape (100.0 * (double) (i + 1), 2.0 + 0.5 * (double) i, fs);
            peaks->addCell (c, c.shape, gains[i % std::size (gains)]);
        }
        qiv::designBellBatch (*peaks, 1);

        std::vector<qiv::SpectralCell> expected;
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const auto design = peaks->cells.designed ((int) i);
            const auto other = qiv::designBiquad (qiv::typeBell, 3000.0, 1.0, 4.0, fs);
            for (int ch = 0; ch < 2; ++ch)
            {
                auto& st = cells[i].peak[ch];
                const auto start = (Start) (i / std::size (gains));
                st.initialised = true;
                st.current = start == restOnDesign ? design : (start == restOnIdentity ? qiv::BiquadCoeffs {} : other);
                st.target = start == rampToDesign ? design : st.current;
                st.step = { 1e-3, -2e-3, 3e-3, -4e-3, 5e-3 };
                st.rampLeft = start == rampToDesign || start == rampElsewhere ? 7 : 0;
                st.identity = start == restOnIdentity;
                if (start == reset)
                    st.reset();
                st.s1 = 0.25 * (ch + 1);  // states differ per channel and must stay
                st.s2 = -0.125 * (ch + 1);
            }
            expected.push_back (cells[i]);
            for (auto& st : expected.back().peak)
                st.setTarget (design);
        }

        setTargets (*peaks);
        for (size_t i = 0; i < cells.size(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& got = cells[i].peak[ch];
                const auto& want = expected[i].peak[ch];
                const std::string where = std::string (formName) + ", " + names[i / std::size (gains)] + ", gain "
                                          + std::to_string (gains[i % std::size (gains)]) + " dB, channel "
                                          + std::to_string (ch);
                expectSameStage (got, want, where);
                EXPECT_TRUE (sameBits (got.step, want.step)) << where;
                EXPECT_EQ (got.s1, want.s1) << where;
                EXPECT_EQ (got.s2, want.s2) << where;
            }
    }
}
