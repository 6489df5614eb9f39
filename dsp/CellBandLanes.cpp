// The control of a CellBandSet two cells to a register, and the choice of the build for the
// wider lanes (LanesAvx2.cpp, LanesAvx512.cpp).

#include "CellBandSet.h"
#include "CellBandKernel.h"
#include "Lanes.h"

#include <algorithm>

namespace qiv
{
// Holds only when count, lane width and, band by band, the cells pointer and its frequency, Q and
// rate all match exactly. Otherwise it rebinds the image to this set and returns false, so the
// next control loads lane by lane and refills the image.
bool cellImageHolds (CellBandImage& image, const CellBandSet& set, int laneWidth) noexcept
{
    bool holds = image.count == set.count && image.width == laneWidth;
    for (int n = 0; n < set.count && holds; ++n)
    {
        const SpectralCells& cells = *set.cells[n];
        const double layout[3] = { cells.lastFreq, cells.lastQ, cells.lastSampleRate };
        holds = image.cells[n] == &cells && std::equal (layout, layout + 3, image.layout[n]);
    }
    if (holds)
        return true;
    // Written back before the cells pointers are overwritten below; otherwise the newer states of
    // the old bands would be lost.
    if (image.ahead)
        writeBackCellImage (image);
    for (int n = 0; n < set.count; ++n)
    {
        const SpectralCells& cells = *set.cells[n];
        image.cells[n] = set.cells[n];
        image.layout[n][0] = cells.lastFreq;
        image.layout[n][1] = cells.lastQ;
        image.layout[n][2] = cells.lastSampleRate;
    }
    image.count = set.count;
    image.width = laneWidth;
    return false;
}

void writeBackCellImage (CellBandImage& image) noexcept
{
    const int total = image.count * numCells;
    for (int f = 0; f < total; ++f)
    {
        // Register and lane come from the flat cell index, e.g. width 4, f = 10 gives register 2,
        // lane 2. Gains are not copied here because the store already writes them into the cells.
        const int r = f / image.width, l = f % image.width;
        SpectralCell& cell = image.cells[f / numCells]->cell[f % numCells];
        for (int c = 0; c < 2; ++c)
        {
            // The image keeps the states negated, as the registers do (negation is exact).
            cell.detector[c].s1 = -image.row (r, CellBandImage::t1Left + c)[l];
            cell.detector[c].s2 = -image.row (r, CellBandImage::t2Left + c)[l];
        }
        cell.envelope = image.row (r, CellBandImage::envelope)[l];
    }
    image.ahead = false;
}

bool cellImageTakes (const CellBandImage& image, const SpectralCells& cells) noexcept
{
    // A linear search over the held bands, whether or not the image is ahead.
    return std::find (image.cells, image.cells + image.count, &cells) != image.cells + image.count;
}

void controlCellBandSet (CellBandSet& set, int length, int laneWidth) noexcept
{
    // An empty set leaves the image's ahead flag and every use untouched.
    if (set.count == 0)
        return;
    set.imageHolds = set.image != nullptr && cellImageHolds (*set.image, set, laneWidth);
    if (laneWidth == 8)
        controlCellBandSetEight (set, length);
    else if (laneWidth == 4)
        controlCellBandSetFour (set, length);
    else
        controlCellBandSetIn<Lanes2, 4> (set, length);
    // The control left the states and envelopes in the image, so the cells are now behind it.
    if (set.image != nullptr)
        set.image->ahead = true;
    // A ready use makes runCellsOfBand run only the audio half.
    for (int j = 0; j < set.count; ++j)
        set.use[j]->ready = true;
}
} // namespace qiv
