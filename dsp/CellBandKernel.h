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

/** Register r of the row of total cells (lanes past the end copy the last cell): from the set's
    image where it holds them, else lane by lane from the cells, then also into the image where the
    set has one. Each band's settings are the same on all its lanes: two bands' splats, chosen by
    firstBand. */
template <typename V>
void loadCellBandLanes (const CellBandSet& set, int r, int total, CellBandLanes<V>& x) noexcept
{
    constexpr int W = V::width;
    static_assert (W <= numCells, "a register spans two bands at most");
    using I = CellBandImage;
    x.bandLo = (r * W) / numCells;
    x.bandHi = std::min (r * W + W - 1, total - 1) / numCells;
    V weight;
    if (set.imageHolds)
    {
        auto get = [&set, r] (int f) { return V::load (set.image->row (r, f)); };
        x.firstBand = get (I::firstBand);
        x.detector = { get (I::b0), get (I::a1), get (I::a2), { get (I::t1Left), get (I::t1Right) },
                       { get (I::t2Left), get (I::t2Right) }, get (I::envelope) };
        x.gain = get (I::gain);
        weight = get (I::weight);
    }
    else
    {
        alignas (64) double field[I::numFields][W];
        for (int l = 0; l < W; ++l)
        {
            const int f = std::min (r * W + l, total - 1);
            const SpectralCell& cell = set.cells[f / numCells]->cell[f % numCells];
            field[I::b0][l] = cell.detector[0].current.b0;
            field[I::a1][l] = cell.detector[0].current.a1;
            field[I::a2][l] = cell.detector[0].current.a2;
            field[I::t1Left][l] = cell.detector[0].s1;
            field[I::t1Right][l] = cell.detector[1].s1;
            field[I::t2Left][l] = cell.detector[0].s2;
            field[I::t2Right][l] = cell.detector[1].s2;
            field[I::envelope][l] = cell.envelope;
            field[I::gain][l] = cell.gainDb;
            field[I::weight][l] = cell.weight;
            field[I::firstBand][l] = lanebits::maskOf (f / numCells == x.bandLo);
        }
        auto get = [&field] (int f) { return V::load (field[f]); };
        x.firstBand = get (I::firstBand);
        x.detector = { get (I::b0), get (I::a1), get (I::a2),
                       { negatedLanes (get (I::t1Left)), negatedLanes (get (I::t1Right)) },
                       { negatedLanes (get (I::t2Left)), negatedLanes (get (I::t2Right)) }, get (I::envelope) };
        x.gain = get (I::gain);
        weight = get (I::weight);
        if (set.image != nullptr)
        {
            auto put = [&set, r] (int f, V v) { v.store (set.image->row (r, f)); };
            put (I::firstBand, x.firstBand);
            put (I::b0, x.detector.b0);
            put (I::a1, x.detector.a1);
            put (I::a2, x.detector.a2);
            put (I::weight, weight);  // the states, envelopes and gains go in as the control leaves them
        }
    }
    const CellDynamics& lo = set.dynamics[x.bandLo];
    const CellDynamics& hi = set.dynamics[x.bandHi];
    auto ofBand = [&x] (double a, double b) { return selectLanes (x.firstBand, V::splat (a), V::splat (b)); };
    x.scale = ofBand (lo.rangeDb, hi.rangeDb) * weight / ofBand (set.cells[x.bandLo]->norm, set.cells[x.bandHi]->norm);
    x.thresholdPower = ofBand (lo.thresholdPower, hi.thresholdPower);
    x.kneeTop = ofBand (lo.thresholdPower * kneeTopRatio, hi.thresholdPower * kneeTopRatio);
    x.thresholdInKnee = ofBand (lo.thresholdDb / kneeWidthDb, hi.thresholdDb / kneeWidthDb);
    x.attack = ofBand (lo.attackCoeff, hi.attackCoeff);
    x.release = ofBand (lo.releaseCoeff, hi.releaseCoeff);
    const V one = V::splat (1.0);
    x.attackShare = one - x.attack;
    x.releaseShare = one - x.release;
    x.engaged = ofBand (lanebits::maskOf (lo.engaged), lanebits::maskOf (hi.engaged));
    x.every = V::allBits();
}

/** Register r's states back into its cells (or into the set's image, where it has one, all but
    the gains), and its use masks (rows: sample i, lane l) into its bands' uses; the lanes past
    the row's end write nothing. A cell used on every sample or on none takes its whole mask row in
    registers, the others sample by sample. */
template <typename V>
void storeCellBandLanes (CellBandSet& set, int r, int total, const CellBandLanes<V>& x,
                         const double (*rows)[V::width], int length) noexcept
{
    constexpr int W = V::width;
    alignas (64) double s1[2][W], s2[2][W], envelope[W], gain[W];
    for (int c = 0; c < 2; ++c)
    {
        V a = negatedLanes (x.detector.t1[c]), b = negatedLanes (x.detector.t2[c]);
        // The period's guard of each lane's stage, here where its states are in a register
        // already: the same bits as SmoothedBiquad::guardStates.
        if (set.guardDetectors)
            guardStateLanes (a, b, SmoothedBiquad::tinyState);
        if (set.image != nullptr)
        {
            negatedLanes (a).store (set.image->row (r, CellBandImage::t1Left + c));
            negatedLanes (b).store (set.image->row (r, CellBandImage::t2Left + c));
        }
        else
        {
            a.store (s1[c]);
            b.store (s2[c]);
        }
    }
    x.gain.store (gain);
    if (set.image != nullptr)
    {
        x.detector.envelope.store (set.image->row (r, CellBandImage::envelope));
        x.gain.store (set.image->row (r, CellBandImage::gain));
    }
    else
        x.detector.envelope.store (envelope);
    const int bits = signBits (x.every);
    constexpr int allLanes = (1 << W) - 1;
    int someBits = allLanes;  // the lanes used on some sample
    if (bits != allLanes)
    {
        V some = V::zero();
        for (int i = 0; i < length; ++i)
            some = some | V::load (rows[i]);
        someBits = signBits (some);
    }
    static_assert (cellRunCapacity % W == 0, "a mask row holds whole registers");
    for (int l = 0; l < W && r * W + l < total; ++l)
    {
        const int f = r * W + l;
        const int k = f % numCells;
        SpectralCell& cell = set.cells[f / numCells]->cell[k];
        if (set.image == nullptr)  // else they wait in the image
        {
            for (int c = 0; c < 2; ++c)
            {
                cell.detector[c].s1 = s1[c][l];
                cell.detector[c].s2 = s2[c][l];
            }
            cell.envelope = envelope[l];
        }
        cell.gainDb = gain[l];
        CellUse& use = *set.use[f / numCells];
        use.everyUsed[k] = ((bits >> l) & 1) != 0;
        if (use.everyUsed[k])  // the whole row, in registers
            for (int i = 0; i < cellRunCapacity; i += W)
                V::allBits().store (use.mask[k] + i);
        else if (((someBits >> l) & 1) == 0)  // never used (a cell at rest below its threshold): likewise
            for (int i = 0; i < cellRunCapacity; i += W)
                V::zero().store (use.mask[k] + i);
        else
            for (int i = 0; i < length; ++i)
                use.mask[k][i] = rows[i][l];
    }
}

/** Registers first … first + R − 1 of the row over the run, as the one-band kernels take them,
    in three passes over the run: the detectors and envelopes, the knees, then the followers,
    each pass R registers side by side per sample. A pass keeps only its own states and
    settings in the processor's registers (in one loop, all of them did not fit and went to
    memory and back every sample); the knees, which depend on no earlier sample, go register
    after register. rows[q][i] holds register q's envelopes, then its knee amounts, then its use
    masks. */
template <typename V, int R>
[[gnu::flatten]] void controlCellBandRegisters (CellBandSet& set, int first, int total, int length) noexcept
{
    constexpr int W = V::width;
    CellBandLanes<V> x[R];
    for (int q = 0; q < R; ++q)
        loadCellBandLanes (set, first + q, total, x[q]);
    alignas (64) double rows[R][CellBandSet::runCapacity][W];

    const PowerAverageLanes<V> average (set.dynamics[0].powerCoeff);
    for (int i = 0; i < length; ++i)
        for (int q = 0; q < R; ++q)
        {
            V in[2];
            for (int c = 0; c < 2; ++c)
                in[c] = selectLanes (x[q].firstBand, V::splat (set.source[x[q].bandLo][i][c]),
                                     V::splat (set.source[x[q].bandHi][i][c]));
            x[q].detector.step (in, average);
            x[q].detector.envelope.store (rows[q][i]);
        }

    for (int q = 0; q < R; ++q)
        for (int i = 0; i < length; ++i)
            (x[q].engaged & kneeAmountLanes (V::load (rows[q][i]), x[q].thresholdPower, x[q].kneeTop, x[q].thresholdInKnee))
                .store (rows[q][i]);

    const V zero = V::zero();
    const V snapBelow = V::splat (1e-12);
    for (int i = 0; i < length; ++i)
        for (int q = 0; q < R; ++q)
        {
            auto& y = x[q];
            y.gain = followCellGainLanes (y.gain, y.scale * V::load (rows[q][i]), y.attack, y.release, y.attackShare,
                                          y.releaseShare, snapBelow);
            const V used = notEqual (y.gain, zero);
            y.every = y.every & used;
            used.store (rows[q][i]);
        }

    for (int q = 0; q < R; ++q)
        storeCellBandLanes (set, first + q, total, x[q], rows[q], length);
}

/** The last registers of the row, first … registers − 1 (at most R of them), side by side: alone,
    a register's passes would wait on their own chains. */
template <typename V, int R>
void controlLastCellBandRegisters (CellBandSet& set, int first, int registers, int total, int length) noexcept
{
    if constexpr (R > 1)
        if (registers - first < R)
        {
            controlLastCellBandRegisters<V, R - 1> (set, first, registers, total, length);
            return;
        }
    if (registers - first == R)
        controlCellBandRegisters<V, R> (set, first, total, length);
}

/** Every register of the set's row, R at a time, then the rest together. */
template <typename V, int R>
void controlCellBandSetIn (CellBandSet& set, int length) noexcept
{
    constexpr int W = V::width;
    const int total = set.count * numCells;
    const int registers = (total + W - 1) / W;
    int r = 0;
    for (; r + R <= registers; r += R)
        controlCellBandRegisters<V, R> (set, r, total, length);
    if constexpr (R > 1)
        controlLastCellBandRegisters<V, R - 1> (set, r, registers, total, length);
}
} // namespace qiv
