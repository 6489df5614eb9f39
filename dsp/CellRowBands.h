#pragma once

// Consecutive steady detected-cell bands of the series, gathered as the band path meets them and
// filtered together as one row (CellRowAudio.h) when the row ends.

#include "BandPath.h"
#include "CellRowAudio.h"

namespace qiv
{
/** Whether a band's audio in this sub-block can join a row: a stereo Bell fully in, without
    crossfade, audition aside, whose cells' control has run (use ready), whose second stage rests
    on the identity, and whose stages fit the row's lanes. Only where the cells run four or more
    to a register: narrower rows are slower than the band's own passes. */
bool joinsCellRow (const BandState& band, const BandStep& step, const CellUse& use, const BlockContext& context) noexcept;

/** The bands gathered so far, in series order. */
class CellRowGathering
{
public:
    bool empty() const noexcept { return count == 0; }

    void add (BandState& band, const BandStep& step, CellUse& use) noexcept
    {
        bands[count] = &band;
        steps[count] = &step;
        uses[count] = &use;
        members[count] = { band.main, &band.cells, &use };
        ++count;
    }

    /** Filters the gathered bands in series over the sub-block's running pair, each as
        runSteadyCellBand would (its audition first), then guards their stages when the
        sub-block ends a control period; the row is empty afterwards. */
    void filter (SubBlock& buffers, int length, const BlockContext& context, bool guardStates) noexcept;

private:
    BandState* bands[numBands];
    const BandStep* steps[numBands];
    CellUse* uses[numBands];
    CellRowBand members[numBands];
    int count = 0;
};
} // namespace qiv
