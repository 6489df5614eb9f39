#pragma once

#include "BandPath.h"
#include "CellBandSet.h"

namespace qiv
{
/** A cell band whose cells run in this sub-block, and where their control goes. */
struct CellJob
{
    BandState* band;
    const BandStep* step;
    CellUse* use;
};

/** The control half of the given cell bands' cells over the sub-block: detectors, envelopes,
    knees and followers. The cells hear the block input or the sidechain only, never what any
    band filters, so this runs after every control step and before any band filters. A band
    whose cells must run as a whole (controlSpectralCells declines) is left not ready.
    guardDetectors: the sub-block ends a control period, so the detectors of every band left ready
    get their period's guard now, while their states are still in cache; no band's audio touches
    them before the period ends, and every such band's stages are guarded then anyway (a second
    guard changes nothing). Each use records whether its detectors were guarded. image: where the
    bands that go together keep their registers from one control to the next (CellBandImage),
    or null. */
void controlCellBands (const CellJob* jobs, int count, const SubBlock& buffers, int length,
                       const BlockContext& context, bool guardDetectors, CellBandImage* image = nullptr) noexcept;

/** A band's cells over the sub-block on its filtered pair: the audio half when its control ran
    (which it then takes, leaving use not ready), else the cells whole. */
void runCellsOfBand (BandState& band, const BandStep& step, const SubBlock& buffers, double (*filtered)[2], int length,
                     const BlockContext& context, CellUse& use) noexcept;
} // namespace qiv
