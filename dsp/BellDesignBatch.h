#pragma once

#include "BandSettings.h"
#include "EngineMeters.h"
#include "FilterDesign.h"

namespace qiv
{
struct BandState;
struct SpectralCell;
struct CellRunSink;

/** Bell designs in rows, one row a kept shape and a clamped gain in, its coefficients out. Room
    past the last row up to a whole register of the widest lanes, which the design fills with a
    0 dB Bell, so no lane computes from garbage. */
template <int Rows>
struct BellRows
{
    static constexpr int capacity = Rows + 8;

    alignas (64) double cosine[(std::size_t) capacity];
    alignas (64) double alpha[(std::size_t) capacity];
    alignas (64) double gainDb[(std::size_t) capacity];  // clamped to the design range
    alignas (64) double coeffs[5][(std::size_t) capacity];  // b0, b1, b2, a1, a2 once designed
    int count = 0;

    void add (const BiquadShape& shape, double clampedGainDb) noexcept
    {
        cosine[count] = shape.cosine;
        alpha[count] = shape.alpha;
        gainDb[count++] = clampedGainDb;
    }

    BiquadCoeffs designed (int row) const noexcept
    {
        return { coeffs[0][row], coeffs[1][row], coeffs[2][row], coeffs[3][row], coeffs[4][row] };
    }
};

/** The Bell designs of one control step, made together: each band's control step adds the band
    filter of a Bell band and the peak of every detected cell whose centre, Q or gain moved, and
    the designs then run many to a register (a filter redesigned alone waits on its division
    chain; rows side by side overlap it, and the cells of all cell bands fill the registers where
    one band's nine would not). The stages get their targets afterwards (applyBellDesigns). */
struct BellDesignBatch
{
    BellRows<numBands> bands;  // rows in the order the bands were added
    BandState* band[numBands];
    BellRows<numBands * numCells> cells;
    SpectralCell* cell[numBands * numCells];
    CellRunSink* cellSink[numBands * numCells];  // the band's while a moving run takes it, else none
    int cellIndex[numBands * numCells];          // the cell's place in its band

    void add (BandState& b, const BiquadShape& shape, double clampedGainDb) noexcept
    {
        band[bands.count] = &b;
        bands.add (shape, clampedGainDb);
    }

    /** Empties the batch for the next control step. */
    void clear() noexcept
    {
        bands.count = 0;
        cells.count = 0;
    }

    void addCell (SpectralCell& c, const BiquadShape& shape, double clampedGainDb, CellRunSink* sink = nullptr,
                  int k = 0) noexcept
    {
        cell[cells.count] = &c;
        cellSink[cells.count] = sink;
        cellIndex[cells.count] = k;
        cells.add (shape, clampedGainDb);
    }
};

/** Designs every row, laneWidth (1, 2, 4, or 8 where the processor runs AVX-512) rows to a
    register; where laneWidth is 4 the cells' rows go eight to a register on processors that run
    AVX-512 (widestCellLaneWidth). Each row gets the bits of designBell (shape, designAmplitude
    (gain)) at every width. */
void designBellBatch (BellDesignBatch& batch, int laneWidth) noexcept;

/** Rows 0 … count − 1 of the given arrays designed width (1, 2, 4 or 8) to a register, the rows
    past count up to a whole register first set to a 0 dB Bell (the arrays hold room for them).
    Width 4 only where the processor runs AVX2, 8 only where it runs AVX-512 (WideLanes.h). */
void designBellRowsAt (int width, double* cosine, double* alpha, double* gainDb, double* const* coeffs,
                       int count) noexcept;

/** The rows four (eight) to a register, from row 0 to rows (a multiple of 4, 8): LanesAvx2.cpp
    and LanesAvx512.cpp, run only where the processor has the instructions. */
void designBellRowsFourLanes (const double* cosine, const double* alpha, const double* gainDb, double* const* coeffs,
                              int rows) noexcept;
void designBellRowsEightLanes (const double* cosine, const double* alpha, const double* gainDb, double* const* coeffs,
                               int rows) noexcept;

/** Every band row's filter becomes the target of its band's main stage, both channels, and every
    cell row's the target of its cell's peak stages. */
void applyBellDesigns (const BellDesignBatch& batch) noexcept;
} // namespace qiv
