#pragma once

#include "AlignedVector.h"
#include "KernelSlot.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qiv
{
/** Spectra of the newest input blocks, mid and side (bins 0 … 256 of each 512-point
    transform), for as many blocks as the kernels in use read; and, for kernels with a tail, the
    spectra of the newest tail blocks (4096-point transforms of two tail blocks of input). A designer allocates one when a
    kernel needs it and offers it to the audio thread; the audio thread fills the blocks that
    came before from its plain sample history, writes every new block as it completes, and
    marks the store retired once it has switched to another; a designer then frees it. */
struct InputSpectrumStore
{
    InputSpectrumStore (int positionCount, int tailPositionCount)
        : positions (positionCount),
          tailPositions (tailPositionCount),
          bins ((std::size_t) 2 * (std::size_t) positionCount * fir::spectrumDoubles),
          tailBins ((std::size_t) 2 * (std::size_t) tailPositionCount * fir::tailSpectrumDoubles)
    {
    }

    /** The spectrum of block `blockNumber` (counted from preparation) of channel 0 (mid) or 1 (side). */
    double* block (int channel, std::int64_t blockNumber) noexcept
    {
        const std::int64_t position = ((blockNumber % positions) + positions) % positions;
        return bins.data() + ((std::size_t) channel * (std::size_t) positions + (std::size_t) position) * fir::spectrumDoubles;
    }

    /** The spectrum of tail block `tailBlockNumber` (input samples 2048·(n − 1) … 2048·(n + 1) − 1). */
    double* tailBlock (int channel, std::int64_t tailBlockNumber) noexcept
    {
        const std::int64_t position = ((tailBlockNumber % tailPositions) + tailPositions) % tailPositions;
        return tailBins.data() + ((std::size_t) channel * (std::size_t) tailPositions + (std::size_t) position) * fir::tailSpectrumDoubles;
    }

    bool holds (const KernelSlot& slot) const noexcept
    {
        return slot.pureDelay || (positions >= fir::spectrumPositionsFor (slot.headCount)
                                  && tailPositions >= fir::tailPositionsFor (slot.tailCount));
    }

    const int positions;
    const int tailPositions;
    AlignedVector<double> bins;      // [channel][position] split spectra
    AlignedVector<double> tailBins;  // [channel][tail position] split spectra
    // Audio thread: blocks primeNext … primeEnd − 1 (tail blocks tailPrimeNext … tailPrimeEnd − 1)
    // are still to be made from the sample history.
    std::int64_t primeNext = 0;
    std::int64_t primeEnd = 0;
    std::int64_t tailPrimeNext = 0;
    std::int64_t tailPrimeEnd = 0;
    std::atomic<bool> retired { false };
};
} // namespace qiv
