#pragma once

// The cell row's wavefront (CellRowAudio.h), written once for any lane type V (Lanes.h; Lanes4
// and Lanes8 in the wide units). Templates only, for the reason given in DetectorLaneKernel.h.
//
// Lane j takes bands j, j + W, j + 2W … in turn (W = V::width); each band's stages are rows of
// lanes in memory, stage by stage. A visit takes each lane's sample through all ten stages of
// its band: the sample a lane takes in is what the lane before gave out at the visit before, so
// band b works on sample v − start(b) at visit v. Lane 0 takes the run; when a lane has taken its
// band's last sample it hands the band back and takes its next one at once, whose input, the
// last lane's band, was written back into the run as it came out (lane 0 reads each sample of
// the run before the last lane writes it, and again only a period later). So the lanes stay busy
// from the first band to the last: start(j + mW) = m·period + j, period = max(length, W), and
// 32 bands take 3·16 + 7 + 16 = 71 visits of eight lanes rather than 4 · 23 in registers filled
// and drained one after the other. Within a visit a stage's recursion is not waited on again
// until the next visit, so the ten stages' work overlaps; only the samples pass from stage to
// stage.
//
// Every visit is alike: where a row ramps, every lane adds its step. A lane's band enters with
// its coefficients and its ramp's steps (−0.0 where a stage rests: the sum leaves it as it is);
// just before the sample its ramp lands on, the lane takes the target and a step of −0.0 (so
// the landing and what follows take the target bit for bit, as SmoothedBiquad does). A lane
// between bands, or before its first, works on zeros or on what nobody reads.

#include "CellRowAudio.h"
#include "Lanes.h"
#include "SectionLanes.h"
#include "WavefrontKernel.h"

#include <climits>
#include <cstring>

namespace qiv
{
template <typename V>
struct CellRowFront
{
    static constexpr int W = V::width;
    static constexpr int stages = cellRowStages;

    // Lane j of each row is its band's; the coefficients are channel 0's, which both channels share.
    alignas (64) double coeffs[stages][5][W];
    alignas (64) double steps[stages][5][W];
    alignas (64) double s1[stages][2][W];
    alignas (64) double s2[stages][2][W];
    // Per cell not used throughout by every band, lane j's use mask of the sample it takes at
    // visit v, in row v mod period (a lane writes its band's rows as it takes the band).
    alignas (64) double use[numCells][cellRunCapacity][W];
    bool masked[numCells];
    bool rowRamps[stages];  // some band ramps this stage

    /** What each lane does next, and at which visit. */
    enum Event : unsigned char
    {
        starts,
        lands,
        ends,
        none
    };
    int band[W];
    int eventAt[W];
    Event event[W];

    const CellRowBand* row = nullptr;
    int count = 0;
    int length = 0;
    int period = 0;
    bool guard = false;

    static SmoothedBiquad* stagesOf (const CellRowBand& b, int s) noexcept
    {
        return s == 0 ? b.main : b.cells->cell[s - 1].peak;
    }

    /** The ramp left to a band's stages (they all land together, see fitsCellRow), or 0. */
    static int rampOf (const CellRowBand& b) noexcept
    {
        int ramp = 0;
        for (int s = 0; s < stages; ++s)
        {
            const int left = stagesOf (b, s)[0].rampLeft;
            ramp = left > ramp ? left : ramp;
        }
        return ramp;
    }

    int startOf (int b) const noexcept { return b / W * period + b % W; }

    /** Readies the row of n bands (1 … numBands) for a run of runLength samples. */
    void take (const CellRowBand* bands, int n, int runLength, bool guardStates) noexcept
    {
        row = bands;
        count = n;
        length = runLength;
        period = runLength > W ? runLength : W;
        guard = guardStates;
        for (int s = 0; s < stages; ++s)
            rowRamps[s] = false;
        for (int k = 0; k < numCells; ++k)
            masked[k] = false;
        for (int b = 0; b < n; ++b)
        {
            for (int s = 0; s < stages; ++s)
                rowRamps[s] = rowRamps[s] || stagesOf (bands[b], s)[0].rampLeft > 0;
            for (int k = 0; k < numCells; ++k)
                masked[k] = masked[k] || ! bands[b].use->everyUsed[k];
        }
        // Lanes before their first band work on zeros.
        std::memset (coeffs, 0, sizeof coeffs);
        std::memset (steps, 0, sizeof steps);
        std::memset (s1, 0, sizeof s1);
        std::memset (s2, 0, sizeof s2);
        for (int k = 0; k < numCells; ++k)
            if (masked[k])
                std::memset (use[k], 0, sizeof use[k]);
        for (int j = 0; j < W; ++j)
        {
            band[j] = j;
            event[j] = j < n ? starts : none;
            eventAt[j] = j < n ? j : INT_MAX;
        }
    }

    /** Lane j takes band b: its coefficients, steps, states and use masks. */
    void enter (int j, int b) noexcept
    {
        static constexpr BiquadCoeffs noStep { -0.0, -0.0, -0.0, -0.0, -0.0 };
        const CellRowBand& member = row[b];
        const int ramp = rampOf (member);
        for (int s = 0; s < stages; ++s)
        {
            const SmoothedBiquad* st = stagesOf (member, s);
            const bool ramping = st[0].rampLeft > 0;
            // A ramp of one sample lands on the first.
            const bool landed = ramping && ramp == 1;
            putCoeffs (coeffs[s], j, landed ? st[0].target : st[0].current);
            if (rowRamps[s])
                putCoeffs (steps[s], j, ramping && ! landed ? st[0].step : noStep);
            s1[s][0][j] = st[0].s1;
            s1[s][1][j] = st[1].s1;
            s2[s][0][j] = st[0].s2;
            s2[s][1][j] = st[1].s2;
        }
        const double all = lanebits::maskOf (true);
        for (int k = 0; k < numCells; ++k)
            if (masked[k])
            {
                const bool every = member.use->everyUsed[k];
                for (int i = 0, r = j; i < length; ++i, r = r + 1 == period ? 0 : r + 1)
                    use[k][r][j] = every ? all : member.use->mask[k][i];
            }
        const int start = startOf (b);
        band[j] = b;
        if (ramp > 1 && ramp <= length)
        {
            event[j] = lands;
            eventAt[j] = start + ramp - 1;
        }
        else
        {
            event[j] = ends;
            eventAt[j] = start + length;
        }
    }

    /** Lane j's ramp lands on the next sample: the target from here on. */
    void land (int j) noexcept
    {
        static constexpr BiquadCoeffs noStep { -0.0, -0.0, -0.0, -0.0, -0.0 };
        const CellRowBand& member = row[band[j]];
        for (int s = 0; s < stages; ++s)
        {
            const SmoothedBiquad* st = stagesOf (member, s);
            if (st[0].rampLeft > 0)
            {
                putCoeffs (coeffs[s], j, st[0].target);
                putCoeffs (steps[s], j, noStep);
            }
        }
        event[j] = ends;
        eventAt[j] = startOf (band[j]) + length;
    }

    /** Lane j has taken its band's last sample: states, and coefficients and ramps where they
        moved, back to the band's stages, guarded when the run ends a control period. */
    void leave (int j) noexcept
    {
        const CellRowBand& member = row[band[j]];
        for (int s = 0; s < stages; ++s)
        {
            SmoothedBiquad* st = stagesOf (member, s);
            if (st[0].rampLeft > 0)
            {
                // A ramp that ends in the run landed on its target, which is st[0].target bit for
                // bit: read it from the stage rather than from the lane.
                const int left = st[0].rampLeft - (st[0].rampLeft < length ? st[0].rampLeft : length);
                const BiquadCoeffs c = left == 0 ? st[0].target : coeffsAt (coeffs[s], j);
                const bool identity = left == 0 && isIdentity (c);
                for (int ch = 0; ch < 2; ++ch)
                {
                    st[ch].current = c;
                    st[ch].rampLeft = left;
                    if (left == 0)
                        st[ch].identity = identity;
                }
            }
            for (int ch = 0; ch < 2; ++ch)
            {
                st[ch].s1 = s1[s][ch][j];
                st[ch].s2 = s2[s][ch][j];
                if (guard)
                    st[ch].guardStates();
            }
        }
        const int next = band[j] + W;
        event[j] = next < count ? starts : none;
        eventAt[j] = next < count ? startOf (next) : INT_MAX;
        band[j] = next;
    }

    /** Every lane's events due before visit v; returns the visit of the next one. */
    int eventsAt (int v) noexcept
    {
        int next = INT_MAX;
        for (int j = 0; j < W; ++j)
        {
            while (eventAt[j] == v)
            {
                if (event[j] == starts)
                    enter (j, band[j]);
                else if (event[j] == lands)
                    land (j);
                else
                    leave (j);
            }
            next = eventAt[j] < next ? eventAt[j] : next;
        }
        return next;
    }

    /** One visit: the samples entering the lanes (x per channel) through every lane's ten
        stages; y takes each lane's band output. useRow: the visit's row of the use masks. */
    [[gnu::always_inline]] inline void visit (int useRow, V (&x)[2], V (&y)[2]) noexcept
    {
        y[0] = x[0];
        y[1] = x[1];
        for (int s = 0; s < stages; ++s)
        {
            // The ramp's step for this sample comes before the sample, as in SmoothedBiquad.
            V c[5];
            for (int f = 0; f < 5; ++f)
                c[f] = V::load (coeffs[s][f]);
            if (rowRamps[s])
                for (int f = 0; f < 5; ++f)
                {
                    c[f] = c[f] + V::load (steps[s][f]);
                    c[f].store (coeffs[s][f]);
                }
            const bool selects = s > 0 && masked[s - 1];
            const V used = selects ? V::load (use[s - 1][useRow]) : V::allBits();
            for (int ch = 0; ch < 2; ++ch)
            {
                V n1 = V::load (s1[s][ch]), n2 = V::load (s2[s][ch]);
                const V out = tickSectionLanes (c[0], c[1], c[2], c[3], c[4], y[ch], n1, n2);
                n1.store (s1[s][ch]);
                n2.store (s2[s][ch]);
                y[ch] = selects ? selectLanes (used, out, y[ch]) : out;
            }
        }
        // The band's fade step at full fade: a sample the band left equal passes as it came.
        for (int ch = 0; ch < 2; ++ch)
            y[ch] = selectLanes (notEqual (y[ch], x[ch]), y[ch], x[ch]);
    }

    static double laneOf (V y, int lane) noexcept
    {
        if (lane == W - 1)
            return lastLane (y);
        alignas (64) double lanes[W];
        y.store (lanes);
        return lanes[lane];
    }

    /** All visits of the row, in place on run; every band handed back at the end. */
    void runVisits (double (*run)[2]) noexcept
    {
        const int last = count - 1, lastLaneOf = last % W, lastStart = startOf (last);
        const int visits = lastStart + length;
        V out[2] = { V::zero(), V::zero() };
        int next = 0;
        // Where lane 0 and the last lane stand in their periods.
        int firstAt = 0, firstRound = 0, lastAt = -(W - 1), lastRound = 0;
        for (int v = 0; v < visits; ++v)
        {
            if (v == next)
                next = eventsAt (v);
            const bool takes = firstAt < length && firstRound * W < count;
            V x[2];
            for (int ch = 0; ch < 2; ++ch)
                x[ch] = shiftLaneIn (out[ch], takes ? run[firstAt][ch] : 0.0);
            visit (firstAt, x, out);
            // The last lane's band feeds lane 0's next band through the run, or ends the row.
            if (lastAt >= 0 && lastAt < length && lastRound * W + W - 1 < count)
                for (int ch = 0; ch < 2; ++ch)
                    run[lastAt][ch] = lastLane (out[ch]);
            if (lastLaneOf != W - 1 && v >= lastStart)
                for (int ch = 0; ch < 2; ++ch)
                    run[v - lastStart][ch] = laneOf (out[ch], lastLaneOf);
            if (++firstAt == period)
                firstAt = 0, ++firstRound;
            if (++lastAt == period)
                lastAt = 0, ++lastRound;
        }
        eventsAt (visits);
    }
};

/** The row of count bands through the lanes of V, in place on run. The front lives in the
    caller's frame so that it is set up once. */
template <typename V>
void runCellRowIn (CellRowFront<V>& front, const CellRowBand* bands, int count, double (*run)[2], int length,
                   bool guard) noexcept
{
    front.take (bands, count, length, guard);
    front.runVisits (run);
}
} // namespace qiv
