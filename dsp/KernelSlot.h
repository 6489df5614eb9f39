#pragma once

#include "AlignedVector.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace qiv
{
/** Geometry shared by the kernel design and the convolver. A kernel of up to 17 partitions of
    256 taps runs them all at the block rate, each transformed at 512 points (zero-padded for
    overlap-add). A longer kernel runs only its head (taps 0 … 3839) so; its tail runs in
    partitions of 2048 taps transformed at 4096 points (overlap-save) once per 2048 samples,
    a period ahead: the head's 3840 taps and the block delay of 256 make exactly the two tail
    blocks of delay that this needs. */
namespace fir
{
constexpr int blockSize = 256;
constexpr int fftLog2 = 9;
constexpr int fftSize = 1 << fftLog2;
constexpr int spectrumBins = fftSize / 2 + 1;              // bins 0 … 256 carry a real block's spectrum
// A spectrum is stored split: real parts of bins 0 … 256, then imaginary parts, each padded to a
// multiple of four doubles (pads stay 0) so the multiply-accumulate runs whole vector registers.
constexpr int splitStride = (spectrumBins + 3) / 4 * 4;
constexpr int spectrumDoubles = 2 * splitStride;
constexpr int spectrumChunks = splitStride / 4;  // the steps, of four bins, in which sums are spread over a block
constexpr int maxPartitions = 257;                        // 65537 taps
constexpr int uniformPartitions = 17;                      // longest kernel run all at the block rate
constexpr int headPartitions = 15;                         // the block-rate head of a longer kernel
constexpr int maxSpectrumPositions = uniformPartitions + 1;  // one more to prime a new kernel's overlap
constexpr int tailBlock = 2048;
constexpr int tailFftLog2 = 12;
constexpr int tailFftSize = 1 << tailFftLog2;
constexpr int tailBins = tailBlock + 1;
constexpr int tailSplitStride = (tailBins + 3) / 4 * 4;
constexpr int tailSpectrumDoubles = 2 * tailSplitStride;
constexpr int tailSpectrumChunks = tailSplitStride / 4;
static_assert (tailFftSize == 2 * tailBlock, "overlap-save of one tail block");
constexpr int blocksPerTailBlock = tailBlock / blockSize;
constexpr int maxTailPartitions = (maxPartitions * blockSize - headPartitions * blockSize + tailBlock - 1) / tailBlock;
constexpr int maxDelay = 33024;                            // largest latency, 65537-tap linear phase
// The audition history: a stretch of up to a block is written before it is read, so at the
// largest delay the oldest samples still read must not be overwritten by the stretch.
constexpr int historyLength = maxDelay + blockSize;
// The input is kept as plain samples for as far back as the longest kernel's input spectra
// reach (two tail blocks per spectrum, one spectrum more than partitions, and the block being
// collected), so those spectra can be made from it whenever a kernel first needs them.
constexpr int inputRingBlocks = (maxTailPartitions + 5) * blocksPerTailBlock;
constexpr int inputRingLength = inputRingBlocks * blockSize;
constexpr int crossfadeSamples = 512;
static_assert (headPartitions * blockSize + blockSize == 2 * tailBlock, "the tail runs two tail blocks behind");
static_assert (inputRingLength > maxDelay + blockSize, "the ring also delays the dry signal");

/** Input block spectra that a kernel of this many block-rate partitions reads: its own, and
    one more block to prime the overlap of a newly taken kernel. */
constexpr int spectrumPositionsFor (int headCount) noexcept { return headCount + 1; }
/** Tail spectra that a kernel of this many tail partitions reads: those of the period being
    summed and of the one playing. */
constexpr int tailPositionsFor (int tailCount) noexcept { return tailCount > 0 ? tailCount + 1 : 0; }
} // namespace fir

/** Slot states. Moves: free→building and ready→building by the designer (CAS), building→ready
    or →free by the designer (release store), ready→in use by the audio thread (CAS),
    in use→ready or →free by the audio thread (release store), any→free by prepare. */
enum SlotState : std::int32_t
{
    slotFree = 0,
    slotReady = 1,
    slotInUse = 2,
    slotBuilding = 3
};

/** One kernel on its way from the designer to the audio thread. Contents are written only
    while the slot is building and read only while it is in use. Its spectra hold exactly
    the kernel's partitions, so memory follows the kernel length in use. */
struct KernelSlot
{
    /** The partition counts of a kernel of this length (taps). */
    void shapeFor (int length) noexcept
    {
        firLength = length;
        partitionCount = (length + fir::blockSize - 1) / fir::blockSize;
        headCount = partitionCount <= fir::uniformPartitions ? partitionCount : fir::headPartitions;
        const int tailTaps = length - headCount * fir::blockSize;
        tailCount = tailTaps > 0 ? (tailTaps + fir::tailBlock - 1) / fir::tailBlock : 0;
    }

    /** Spectrum of block-rate partition p (0 … headCount − 1) of pass 0 (mid) or 1 (side),
        split: bins 0 … 256 of its 512-point transform (the rest mirror them, taps being real). */
    double* partition (int pass, int p) noexcept
    {
        return spectra.data() + ((std::size_t) pass * (std::size_t) headCount + (std::size_t) p) * fir::spectrumDoubles;
    }
    const double* partition (int pass, int p) const noexcept
    {
        return spectra.data() + ((std::size_t) pass * (std::size_t) headCount + (std::size_t) p) * fir::spectrumDoubles;
    }
    /** Spectrum of tail partition p (0 … tailCount − 1), split: bins 0 … 2048 of its 4096-point
        transform. */
    double* tailPartition (int pass, int p) noexcept
    {
        return spectra.data() + headDoubles() + ((std::size_t) pass * (std::size_t) tailCount + (std::size_t) p) * fir::tailSpectrumDoubles;
    }
    const double* tailPartition (int pass, int p) const noexcept
    {
        return spectra.data() + headDoubles() + ((std::size_t) pass * (std::size_t) tailCount + (std::size_t) p) * fir::tailSpectrumDoubles;
    }

    /** Designer, while building and after shapeFor: room for exactly this kernel's partitions,
        mid and side. Throws std::bad_alloc. */
    void sizeSpectra()
    {
        const std::size_t size = headDoubles() + (std::size_t) 2 * (std::size_t) tailCount * fir::tailSpectrumDoubles;
        if (spectra.size() != size)
            AlignedVector<double> (size).swap (spectra);
    }

    /** Designer, while building: a pure delay or an idle slot keeps no spectra. */
    void releaseSpectra() noexcept { AlignedVector<double>().swap (spectra); }

    std::atomic<std::int32_t> state { slotFree };
    AlignedVector<double> spectra;  // 2 × partitionCount split spectra while a real kernel is held
    std::uint64_t generation = 0;
    std::int32_t firLength = 0;
    std::int32_t partitionCount = 0;  // 256-tap partitions of the whole kernel
    std::int32_t headCount = 0;       // of them run at the block rate
    std::int32_t tailCount = 0;       // tail partitions of 2048 taps
    std::int32_t delay = 0;  // latency in samples that this kernel produces with the block delay
    bool pureDelay = true;   // identity delayed by `delay`; spectra unused
    bool sharedSpectra = false;  // the side kernel equals the mid one (no band routed to mid or side alone)

private:
    std::size_t headDoubles() const noexcept { return (std::size_t) 2 * (std::size_t) headCount * fir::spectrumDoubles; }
};

/** Cuts the mid and side impulse responses of n taps each into the slot's partition spectra. */
void loadKernelPartitions (KernelSlot& slot, const double* midTaps, const double* sideTaps, int n);
} // namespace qiv
