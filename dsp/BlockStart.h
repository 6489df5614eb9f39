#pragma once

#include "BandPath.h"
#include "SidechainInput.h"

namespace qiv
{
// What a host block starts with, before any sample: the values fixed for the block and the
// gain computers' values of bands whose settings changed.

/** The block's fixed values from the engine's rate, lane width, editor and audition state; a
    held audition band is remembered so that it keeps sounding while its mix fades. */
BlockContext startBlock (EqEngine& engine, bool bypass, bool linearActive, const SidechainInput& sidechain) noexcept;

/** The per-band values of the gain computer, recomputed in a block whose settings changed. */
void prepareDynamics (EqEngine& engine, const BandSnapshot& settings) noexcept;
} // namespace qiv
