#pragma once

// The control of a CellBandSet, written once for any lane type V: the set's cells in a row,
// band after band (cell k of the set's band j is cell 9·j + k), W to a register, so that no lane
// is spent on a copy but at the row's end. R registers go side by side per sample so that their
// follower chains overlap. Each lane takes the operations of the one-band kernels
// (CellLaneKernel.h) in their order, with its own band's settings in its lane, so envelopes,
// gains, states and use masks are identical. Templates only, for the reason given in
// DetectorLaneKernel.h.

#include "CellBandSet.h"
#include "CellLaneKernel.h"

#include <algorithm>

namespace qiv
{
/** One register of the row's cells with their bands' settings, lane by lane. */
template <typename V>
struct CellBandLanes
{
    CellDetectorLanes<V> detector;
    V gain, scale, thresholdPower, kneeTop, thresholdInKnee, attack, release, attackShare, releaseShare;
    V engaged;    // all bits where the cell's band is engaged, else 0
    V firstBand;  // all bits on the lanes of the register's first band (a register spans two at most)
    V every;      // all bits where the cell was used on every sample so far
    int bandLo, bandHi;
};

/** Register r of the row of total cells (lanes past the end copy the last cell). */
template <typename V>
void loadCellBandLanes (const CellBandSet& set, int r, int total, CellBandLanes<V>& x) noexcept
{
    constexpr int W = V::width;
    static_assert (W <= numCells, "a register spans two bands at most");
    enum { b0, a1, a2, t1Left, t1Right, t2Left, t2Right, envelope, gain, scale, thresholdPower, kneeTop,
           thresholdInKnee, attack, release, attackShare, releaseShare, engaged, firstBand, numFields };
    alignas (64) double field[numFields][W];
    x.bandLo = (r * W) / numCells;
    x.bandHi = std::min (r * W + W - 1, total - 1) / numCells;
    for (int l = 0; l < W; ++l)
    {
        const int f = std::min (r * W + l, total - 1);
        const int j = f / numCells;
        const SpectralCells& cells = *set.cells[j];
        const SpectralCell& cell = cells.cell[f % numCells];
        const CellDynamics& dyn = set.dynamics[j];
        field[b0][l] = cell.detector[0].current.b0;
        field[a1][l] = cell.detector[0].current.a1;
        field[a2][l] = cell.detector[0].current.a2;
        field[t1Left][l] = -cell.detector[0].s1;
        field[t1Right][l] = -cell.detector[1].s1;
        field[t2Left][l] = -cell.detector[0].s2;
        field[t2Right][l] = -cell.detector[1].s2;
        field[envelope][l] = cell.envelope;
        field[gain][l] = cell.gainDb;
        field[scale][l] = dyn.rangeDb * cell.weight / cells.norm;
        field[thresholdPower][l] = dyn.thresholdPower;
        field[kneeTop][l] = dyn.thresholdPower * kneeTopRatio;
        field[thresholdInKnee][l] = dyn.thresholdDb / kneeWidthDb;
        field[attack][l] = dyn.attackCoeff;
        field[release][l] = dyn.releaseCoeff;
        field[attackShare][l] = 1.0 - dyn.attackCoeff;
        field[releaseShare][l] = 1.0 - dyn.releaseCoeff;
        field[engaged][l] = lanebits::maskOf (dyn.engaged);
        field[firstBand][l] = lanebits::maskOf (j == x.bandLo);
    }
    x.detector = { V::load (field[b0]), V::load (field[a1]), V::load (field[a2]),
                   { V::load (field[t1Left]), V::load (field[t1Right]) },
                   { V::load (field[t2Left]), V::load (field[t2Right]) }, V::load (field[envelope]) };
    x.gain = V::load (field[gain]);
    x.scale = V::load (field[scale]);
    x.thresholdPower = V::load (field[thresholdPower]);
    x.kneeTop = V::load (field[kneeTop]);
    x.thresholdInKnee = V::load (field[thresholdInKnee]);
    x.attack = V::load (field[attack]);
    x.release = V::load (field[release]);
    x.attackShare = V::load (field[attackShare]);
    x.releaseShare = V::load (field[releaseShare]);
    x.engaged = V::load (field[engaged]);
    x.firstBand = V::load (field[firstBand]);
    x.every = V::allBits();
}

/** Register r's states back into its cells, and its use masks (rows: sample i, lane l) into
    its bands' uses; the lanes past the row's end write nothing. */
template <typename V>
void storeCellBandLanes (CellBandSet& set, int r, int total, const CellBandLanes<V>& x,
                         const double (*rows)[V::width], int length) noexcept
{
    constexpr int W = V::width;
    alignas (64) double t1[2][W], t2[2][W], envelope[W], gain[W];
    for (int c = 0; c < 2; ++c)
    {
        x.detector.t1[c].store (t1[c]);
        x.detector.t2[c].store (t2[c]);
    }
    x.detector.envelope.store (envelope);
    x.gain.store (gain);
    const int bits = signBits (x.every);
    const double allBits = lanebits::maskOf (true);
    for (int l = 0; l < W && r * W + l < total; ++l)
    {
        const int f = r * W + l;
        const int k = f % numCells;
        SpectralCell& cell = set.cells[f / numCells]->cell[k];
        for (int c = 0; c < 2; ++c)
        {
            cell.detector[c].s1 = -t1[c][l];
            cell.detector[c].s2 = -t2[c][l];
        }
        cell.envelope = envelope[l];
        cell.gainDb = gain[l];
        CellUse& use = *set.use[f / numCells];
        use.everyUsed[k] = ((bits >> l) & 1) != 0;
        if (use.everyUsed[k])
            std::fill (use.mask[k], use.mask[k] + length, allBits);
        else
            for (int i = 0; i < length; ++i)
                use.mask[k][i] = rows[i][l];
    }
}

/** Registers first … first + R − 1 of the row over the run, side by side per sample: the
    detectors and envelopes, the knees, then the followers, as the one-band kernels take them. */
template <typename V, int R>
[[gnu::flatten]] void controlCellBandRegisters (CellBandSet& set, int first, int total, int length) noexcept
{
    constexpr int W = V::width;
    CellBandLanes<V> x[R];
    for (int q = 0; q < R; ++q)
        loadCellBandLanes (set, first + q, total, x[q]);
    alignas (64) double rows[R][CellBandSet::runCapacity][W];

    const PowerAverageLanes<V> average (set.dynamics[0].powerCoeff);
    const V zero = V::zero();
    const V snapBelow = V::splat (1e-12);
    for (int i = 0; i < length; ++i)
    {
        for (int q = 0; q < R; ++q)
        {
            V in[2];
            for (int c = 0; c < 2; ++c)
                in[c] = selectLanes (x[q].firstBand, V::splat (set.source[x[q].bandLo][i][c]),
                                     V::splat (set.source[x[q].bandHi][i][c]));
            x[q].detector.step (in, average);
        }
        V amount[R];
        for (int q = 0; q < R; ++q)
            amount[q] = x[q].engaged
                        & kneeAmountLanes (x[q].detector.envelope, x[q].thresholdPower, x[q].kneeTop, x[q].thresholdInKnee);
        for (int q = 0; q < R; ++q)
        {
            auto& y = x[q];
            y.gain = followCellGainLanes (y.gain, y.scale * amount[q], y.attack, y.release, y.attackShare,
                                          y.releaseShare, snapBelow);
            const V used = notEqual (y.gain, zero);
            y.every = y.every & used;
            used.store (rows[q][i]);
        }
    }

    for (int q = 0; q < R; ++q)
        storeCellBandLanes (set, first + q, total, x[q], rows[q], length);
}

/** Every register of the set's row, R at a time, the rest one by one. */
template <typename V, int R>
void controlCellBandSetIn (CellBandSet& set, int length) noexcept
{
    constexpr int W = V::width;
    const int total = set.count * numCells;
    const int registers = (total + W - 1) / W;
    int r = 0;
    for (; r + R <= registers; r += R)
        controlCellBandRegisters<V, R> (set, r, total, length);
    for (; r < registers; ++r)
        controlCellBandRegisters<V, 1> (set, r, total, length);
}
} // namespace qiv
