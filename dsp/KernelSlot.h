#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace qiv
{
/** Geometry shared by the kernel design and the convolver: kernels are cut into 256-tap
    partitions, each transformed at 512 points (zero-padded for overlap-add). */
namespace fir
{
constexpr int blockSize = 256;
constexpr int fftSize = 512;
constexpr int spectrumBins = fftSize / 2 + 1;              // bins 0 … 256 carry a real block's spectrum
// A spectrum is stored split: real parts of bins 0 … 256, then imaginary parts, each padded to a
// multiple of four doubles (pads stay 0) so the multiply-accumulate runs whole vector registers.
constexpr int splitStride = (spectrumBins + 3) / 4 * 4;
constexpr int spectrumDoubles = 2 * splitStride;
constexpr int maxPartitions = 257;                        // 65537 taps
constexpr int maxSpectrumPositions = maxPartitions + 1;    // one more to prime a new kernel's tail
constexpr int maxDelay = 33024;                            // largest latency, 65537-tap linear phase
constexpr int historyLength = maxDelay + 1;
// The input is kept as plain samples for one block more than the longest kernel's input
// spectra need, so those spectra can be made from it whenever a kernel first needs them.
constexpr int inputRingBlocks = maxSpectrumPositions + 1;
constexpr int inputRingLength = inputRingBlocks * blockSize;
constexpr int crossfadeSamples = 512;

/** Input block spectra that a kernel of this many partitions reads: its own, and one more
    block to prime the tail of a newly taken kernel. */
constexpr int spectrumPositionsFor (int partitionCount) noexcept { return partitionCount + 1; }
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
    /** Spectrum of partition p of pass 0 (mid) or 1 (side), split: bins 0 … 256 of its
        512-point transform (the rest mirror them, the taps being real). */
    double* partition (int pass, int p) noexcept
    {
        return spectra.data() + ((std::size_t) pass * (std::size_t) partitionCount + (std::size_t) p) * fir::spectrumDoubles;
    }
    const double* partition (int pass, int p) const noexcept
    {
        return spectra.data() + ((std::size_t) pass * (std::size_t) partitionCount + (std::size_t) p) * fir::spectrumDoubles;
    }

    /** Designer, while building and after partitionCount is set: room for exactly this
        kernel's partitions, mid and side. Throws std::bad_alloc. */
    void sizeSpectra()
    {
        const std::size_t size = (std::size_t) 2 * (std::size_t) partitionCount * fir::spectrumDoubles;
        if (spectra.size() != size)
            std::vector<double> (size).swap (spectra);
    }

    /** Designer, while building: a pure delay or an idle slot keeps no spectra. */
    void releaseSpectra() noexcept { std::vector<double>().swap (spectra); }

    std::atomic<std::int32_t> state { slotFree };
    std::vector<double> spectra;  // 2 × partitionCount split spectra while a real kernel is held
    std::uint64_t generation = 0;
    std::int32_t firLength = 0;
    std::int32_t partitionCount = 0;
    std::int32_t delay = 0;  // latency in samples that this kernel produces with the block delay
    bool pureDelay = true;   // identity delayed by `delay`; spectra unused
};

/** Cuts an impulse response of n taps into the slot's partition spectra for one pass. */
void loadKernelPartitions (KernelSlot& slot, int pass, const double* taps, int n) noexcept;
} // namespace qiv
