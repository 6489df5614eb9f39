#pragma once

#include "KernelSlot.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qiv
{
/** Spectra of the newest input blocks, mid and side (bins 0 … 256 of each 512-point
    transform), for as many blocks as the kernels in use read. A designer allocates one when a
    kernel needs it and offers it to the audio thread; the audio thread fills the blocks that
    came before from its plain sample history, writes every new block as it completes, and
    marks the store retired once it has switched to another; a designer then frees it. */
struct InputSpectrumStore
{
    explicit InputSpectrumStore (int positionCount)
        : positions (positionCount), bins ((std::size_t) 2 * (std::size_t) positionCount * fir::spectrumDoubles)
    {
    }

    /** The spectrum of block `blockNumber` (counted from preparation) of channel 0 (mid) or 1 (side). */
    double* block (int channel, std::int64_t blockNumber) noexcept
    {
        const std::int64_t position = ((blockNumber % positions) + positions) % positions;
        return bins.data() + ((std::size_t) channel * (std::size_t) positions + (std::size_t) position) * fir::spectrumDoubles;
    }

    // Blocks made from the sample history per block boundary while a store fills: a 258-block
    // store is complete some nine boundaries after it arrives.
    static constexpr int blocksMadePerBoundary = 32;

    bool holds (int positionsNeeded) const noexcept { return positions >= positionsNeeded; }

    const int positions;
    std::vector<double> bins;  // [channel][position] split spectra
    // Audio thread: blocks primeNext … primeEnd − 1 are still to be made from the sample history.
    std::int64_t primeNext = 0;
    std::int64_t primeEnd = 0;
    std::atomic<bool> retired { false };
};
} // namespace qiv
