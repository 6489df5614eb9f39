#pragma once

// The detected cells of many cell bands taken together for one sub-block's control: every
// band's nine cells side by side, band after band, so that the lanes of every register are
// filled across bands and the follower chains of several registers overlap.

#include "CellUse.h"
#include "ControlInterval.h"
#include "SpectralCells.h"

namespace qiv
{
struct CellBandImage;

struct CellBandSet
{
    static constexpr int capacity = numBands;
    static constexpr int runCapacity = controlInterval;  // samples
    static_assert (runCapacity <= cellRunCapacity, "the control of a sub-block fits its use masks");

    int count = 0;                      // bands taken
    SpectralCells* cells[capacity];     // each band's cells, detectors at rest in band-pass form
    CellUse* use[capacity];             // where each band's control goes
    CellDynamics dynamics[capacity];    // each band's settings (every band: the same powerCoeff)
    alignas (64) double source[capacity][runCapacity][2];  // what each band's cells hear, per sample
    bool guardDetectors = false;        // the sub-block ends a control period: the detectors' states are guarded as they are stored
    CellBandImage* image = nullptr;     // where the registers are kept from one control to the next, if anywhere
    bool imageHolds = false;            // the image holds this set's registers as its last control left them
};

/** The registers of a set's cells (their detectors' coefficients and states, envelopes, gains and
    weights) as the last control of the same set left them, so that the next control loads each
    register whole instead of lane by lane from nine cells apiece, and writes only the gains back
    into the cells: their detectors' states and envelopes wait in the image (ahead) until anything
    else is to run those cells (writeBackCellImage). The image holds only while no one
    else writes those cells between two controls of the set, which a moving run guarantees for its
    periods: it forgets the image when it starts and writes it back when it ends. The set is the
    same when it has the same bands in the same order at the same lane width, each band's cells
    laid out for the same frequency, Q and rate. */
struct CellBandImage
{
    enum Field { b0, a1, a2, t1Left, t1Right, t2Left, t2Right, envelope, gain, weight, firstBand, numFields };
    static constexpr int capacity = CellBandSet::capacity * numCells + 8;  // lanes, with room for a last register

    int count = 0;  // bands of the set it holds; 0: none
    int width = 0;
    bool ahead = false;  // its detectors' states and envelopes are newer than its cells'
    SpectralCells* cells[CellBandSet::capacity] {};
    double layout[CellBandSet::capacity][3] {};  // each band's frequency, Q and rate of its cells' layout

    /** Register r's row of field f (width doubles). */
    double* row (int r, int f) noexcept
    {
        return lanes + ((std::size_t) r * numFields + (std::size_t) f) * (std::size_t) width;
    }

    alignas (64) double lanes[(std::size_t) capacity * numFields];
};

/** Whether image holds set's registers at laneWidth; if not, it writes back what it is ahead with
    and takes set as the set it will hold once the set's control has run. */
bool cellImageHolds (CellBandImage& image, const CellBandSet& set, int laneWidth) noexcept;

/** The detectors' states and envelopes the image is ahead with, into its cells. */
void writeBackCellImage (CellBandImage& image) noexcept;

/** Whether the image holds some of these cells' values (ahead or not). */
bool cellImageTakes (const CellBandImage& image, const SpectralCells& cells) noexcept;

/** The control of every band in the set over length samples (at most runCapacity), laneWidth
    2, 4 or 8 (8 only where widestCellLaneWidth() is 8, 4 only where processorRunsAvx2()): each
    band's cells advance as controlSpectralCells would advance them, and its use is ready. */
void controlCellBandSet (CellBandSet& set, int length, int laneWidth) noexcept;

/** controlCellBandSet's builds four and eight cells to a register, on their own. */
void controlCellBandSetFour (CellBandSet& set, int length) noexcept;
void controlCellBandSetEight (CellBandSet& set, int length) noexcept;
} // namespace qiv
