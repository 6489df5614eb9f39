#pragma once

// The cell row's wavefront (CellRowAudio.h), written once for any lane type V (Lanes.h; Lanes4
// and Lanes8 in the wide units). Templates only, for the reason given in DetectorLaneKernel.h.
//
// A register holds up to V::width bands, lane j band j; the band's stages are rows of lanes in
// memory, stage by stage. Visit v takes each lane's sample v − j through all ten stages of its
// band in turn: the sample each lane takes in is what the lane before gave out at the visit
// before (lane 0 takes the run), so a register of n bands runs length + n − 1 visits, filling
// and draining within the run. Within a visit a stage's recursion is not waited on again until
// the next visit, so the ten stages' work overlaps; only the samples pass from stage to stage.

#include "CellRowAudio.h"
#include "Lanes.h"
#include "SectionLanes.h"
#include "WavefrontKernel.h"

namespace qiv
{
template <typename V>
struct CellRowFront
{
    static constexpr int W = V::width;
    static constexpr int stages = cellRowStages;
    static constexpr int maxVisits = cellRunCapacity + W - 1;

    /** What a visit does to the coefficients and states: every lane inside the run and gliding
        (add the ramp steps), every lane inside the run and still (nothing), or lane by lane. */
    enum Kind : unsigned char
    {
        gliding,
        still,
        mixed
    };

    // Lane j of each row is band j's; the coefficients are channel 0's, which both channels share.
    alignas (64) double coeffs[stages][5][W];
    alignas (64) double steps[stages][5][W];    // −0.0 for a stage at rest: the sum leaves it as it is
    alignas (64) double targets[stages][5][W];  // its coefficients for a stage at rest
    alignas (64) double s1[stages][2][W];
    alignas (64) double s2[stages][2][W];
    // Per cell and visit, for the cells not used throughout by every band: lane j's use mask of
    // sample v − j.
    alignas (64) double use[numCells][maxVisits][W];
    alignas (64) double lastGlide[W];  // per lane: the last sample that glides (ramp − 2), or −2
    alignas (64) double laneIndex[W];
    bool masked[numCells];
    bool rowRamps[stages];  // some lane of the stage's row ramps
    Kind kind[maxVisits];
    int bands = 0;
    int length = 0;

    CellRowFront() noexcept
    {
        for (int j = 0; j < W; ++j)
            laneIndex[j] = j;
    }

    static SmoothedBiquad* stagesOf (const CellRowBand& b, int s) noexcept
    {
        return s == 0 ? b.main : b.cells->cell[s - 1].peak;
    }

    /** Takes the stages of count bands (1 … W) for a run of length samples. */
    void take (const CellRowBand* row, int count, int runLength) noexcept
    {
        bands = count;
        length = runLength;
        // The ramps first: a row whose lanes all rest needs no steps or targets.
        int ramps[W];
        int commonRamp = 0;
        for (int s = 0; s < stages; ++s)
            rowRamps[s] = false;
        for (int j = 0; j < count; ++j)
        {
            ramps[j] = 0;
            for (int s = 0; s < stages; ++s)
            {
                const int left = stagesOf (row[j], s)[0].rampLeft;
                rowRamps[s] = rowRamps[s] || left > 0;
                ramps[j] = left > 0 ? left : ramps[j];
            }
            commonRamp = ramps[j] > 0 ? ramps[j] : commonRamp;
        }

        static constexpr BiquadCoeffs noStep { -0.0, -0.0, -0.0, -0.0, -0.0 };
        for (int j = 0; j < count; ++j)
            for (int s = 0; s < stages; ++s)
            {
                const SmoothedBiquad* st = stagesOf (row[j], s);
                putCoeffs (coeffs[s], j, st[0].current);
                if (rowRamps[s])
                {
                    const bool ramping = st[0].rampLeft > 0;
                    putCoeffs (steps[s], j, ramping ? st[0].step : noStep);
                    putCoeffs (targets[s], j, ramping ? st[0].target : st[0].current);
                }
                s1[s][0][j] = st[0].s1;
                s1[s][1][j] = st[1].s1;
                s2[s][0][j] = st[0].s2;
                s2[s][1][j] = st[1].s2;
            }
        // An unused lane: zero coefficients and states, never written back.
        for (int j = count; j < W; ++j)
            for (int s = 0; s < stages; ++s)
            {
                putCoeffs (coeffs[s], j, {});
                putCoeffs (steps[s], j, noStep);
                putCoeffs (targets[s], j, {});
                s1[s][0][j] = s1[s][1][j] = s2[s][0][j] = s2[s][1][j] = 0.0;
            }

        // A band at rest glides by −0.0 and lands where it is: let it keep the others' pace, so
        // that more visits take the plain forms.
        int glideEnd[W];  // lastGlide, as integers for the visits' kinds
        for (int j = 0; j < W; ++j)
        {
            const int ramp = j < count && ramps[j] > 0 ? ramps[j] : commonRamp;
            glideEnd[j] = j < count && ramp > 0 ? ramp - 2 : -2;
            lastGlide[j] = glideEnd[j];
        }
        const int visits = length + bands - 1;
        for (int v = 0; v < visits; ++v)
        {
            // Lane j takes sample v − j; it glides while that is below ramp − 1, lands at ramp − 1.
            const bool allInside = v >= bands - 1 && v < length;
            bool allGlide = allInside, anyMoves = false;
            for (int j = 0; j < bands; ++j)
            {
                const int i = v - j;
                allGlide = allGlide && i <= glideEnd[j];
                anyMoves = anyMoves || (i >= 0 && i < length && i <= glideEnd[j] + 1);
            }
            kind[v] = allGlide ? gliding : allInside && ! anyMoves ? still : mixed;
        }

        const double all = lanebits::maskOf (true);
        for (int k = 0; k < numCells; ++k)
        {
            bool every = true;
            for (int j = 0; j < bands; ++j)
                every = every && row[j].use->everyUsed[k];
            masked[k] = ! every;
            if (every)
                continue;
            for (int v = 0; v < visits; ++v)
                for (int j = 0; j < W; ++j)
                {
                    const int i = v - j;
                    use[k][v][j] = j < bands && i >= 0 && i < length ? (row[j].use->everyUsed[k] ? all : row[j].use->mask[k][i]) : 0.0;
                }
        }
    }

    /** One visit: the samples entering the register (x per channel) through every lane's ten
        stages; y takes each lane's band output. */
    template <Kind form>
    [[gnu::always_inline]] inline void visit (int v, V (&x)[2], V (&y)[2]) noexcept
    {
        y[0] = x[0];
        y[1] = x[1];
        V in, glide, land;
        if (form == mixed)
        {
            // The lanes' samples v − j: inside the run, gliding, landing.
            const V i = V::splat ((double) v) - V::load (laneIndex);
            const V last = V::load (lastGlide);
            in = greaterOrEqual (i, V::zero()) & lessThan (i, V::splat ((double) length));
            glide = in & lessOrEqual (i, last);
            land = andNot (notEqual (i, last + V::splat (1.0)), in);
        }
        for (int s = 0; s < stages; ++s)
        {
            // The ramp's step for this sample comes before the sample, as in SmoothedBiquad.
            V c[5];
            for (int f = 0; f < 5; ++f)
                c[f] = V::load (coeffs[s][f]);
            if (form != still && rowRamps[s])
            {
                for (int f = 0; f < 5; ++f)
                {
                    if (form == gliding)
                        c[f] = c[f] + V::load (steps[s][f]);
                    else
                        c[f] = selectLanes (land, V::load (targets[s][f]),
                                            selectLanes (glide, c[f] + V::load (steps[s][f]), c[f]));
                    c[f].store (coeffs[s][f]);
                }
            }
            const bool selects = s > 0 && masked[s - 1];
            const V used = selects ? V::load (use[s - 1][v]) : V::allBits();
            for (int ch = 0; ch < 2; ++ch)
            {
                const V old1 = V::load (s1[s][ch]), old2 = V::load (s2[s][ch]);
                V n1 = old1, n2 = old2;
                const V out = tickSectionLanes (c[0], c[1], c[2], c[3], c[4], y[ch], n1, n2);
                if (form == mixed)
                {
                    n1 = selectLanes (in, n1, old1);
                    n2 = selectLanes (in, n2, old2);
                }
                n1.store (s1[s][ch]);
                n2.store (s2[s][ch]);
                y[ch] = selects ? selectLanes (used, out, y[ch]) : out;
            }
        }
        // The band's fade step at full fade: a sample the band left equal passes as it came.
        for (int ch = 0; ch < 2; ++ch)
            y[ch] = selectLanes (notEqual (y[ch], x[ch]), y[ch], x[ch]);
    }

    /** The output of the register's last band. */
    static double lastBandOf (V y, int lane) noexcept
    {
        if (lane == W - 1)
            return lastLane (y);
        alignas (64) double lanes[W];
        y.store (lanes);
        return lanes[lane];
    }

    /** All visits of the run, in place on run. */
    void runVisits (double (*run)[2]) noexcept
    {
        const int visits = length + bands - 1;
        V out[2] = { V::zero(), V::zero() };
        for (int v = 0; v < visits; ++v)
        {
            V x[2];
            for (int ch = 0; ch < 2; ++ch)
                x[ch] = shiftLaneIn (out[ch], v < length ? run[v][ch] : 0.0);
            switch (kind[v])
            {
                case gliding: visit<gliding> (v, x, out); break;
                case still: visit<still> (v, x, out); break;
                default: visit<mixed> (v, x, out); break;
            }
            const int i = v - (bands - 1);
            if (i >= 0)
                for (int ch = 0; ch < 2; ++ch)
                    run[i][ch] = lastBandOf (out[ch], bands - 1);
        }
    }

    /** Writes states, and coefficients and ramps where they moved, back to the bands' stages. */
    void giveBack (const CellRowBand* row, bool guard) noexcept
    {
        if (guard)
            for (int s = 0; s < stages; ++s)
                for (int ch = 0; ch < 2; ++ch)
                {
                    V a = V::load (s1[s][ch]), b = V::load (s2[s][ch]);
                    guardStateLanesWhere (V::allBits(), a, b);
                    a.store (s1[s][ch]);
                    b.store (s2[s][ch]);
                }
        for (int j = 0; j < bands; ++j)
            for (int s = 0; s < stages; ++s)
            {
                SmoothedBiquad* st = stagesOf (row[j], s);
                if (st[0].rampLeft > 0)
                {
                    // A ramp that ends in the run landed on its target row, which is st[0].target bit
                    // for bit: read it from the stage rather than gather the lane.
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
                st[0].s1 = s1[s][0][j];
                st[1].s1 = s1[s][1][j];
                st[0].s2 = s2[s][0][j];
                st[1].s2 = s2[s][1][j];
            }
    }
};

/** The row in registers of V::width bands, the last one holding what is left. The front lives
    in the caller's frame so that it is set up once. */
template <typename V>
void runCellRowIn (CellRowFront<V>& front, const CellRowBand* bands, int count, double (*run)[2], int length,
                   bool guard) noexcept
{
    for (int at = 0; at < count; at += V::width)
    {
        const int n = count - at < V::width ? count - at : V::width;
        front.take (bands + at, n, length);
        front.runVisits (run);
        front.giveBack (bands + at, guard);
    }
}
} // namespace qiv
