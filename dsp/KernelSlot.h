#pragma once

#include <atomic>
#include <complex>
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
constexpr int maxPartitions = 257;                        // 65537 taps
constexpr int spectrumPositions = maxPartitions + 1;       // one more to prime a new kernel's tail
constexpr int maxDelay = 33024;                            // largest latency, 65537-tap linear phase
constexpr int historyLength = maxDelay + 1;
constexpr int crossfadeSamples = 512;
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
    while the slot is building and read only while it is in use. */
struct KernelSlot
{
    KernelSlot() : spectra ((std::size_t) 2 * fir::maxPartitions * fir::fftSize) {}

    /** Spectrum of partition p (0 … 256) of pass 0 (mid) or 1 (side): 512 bins. */
    std::complex<double>* partition (int pass, int p) noexcept
    {
        return spectra.data() + ((std::size_t) pass * fir::maxPartitions + (std::size_t) p) * fir::fftSize;
    }
    const std::complex<double>* partition (int pass, int p) const noexcept
    {
        return spectra.data() + ((std::size_t) pass * fir::maxPartitions + (std::size_t) p) * fir::fftSize;
    }

    std::atomic<std::int32_t> state { slotFree };
    std::vector<std::complex<double>> spectra;  // sized once, never resized
    std::uint64_t generation = 0;
    std::int32_t firLength = 0;
    std::int32_t partitionCount = 0;
    std::int32_t delay = 0;  // latency in samples that this kernel produces with the block delay
    bool pureDelay = true;   // identity delayed by `delay`; spectra unused
};

/** Cuts an impulse response of n taps into the slot's partition spectra for one pass. */
void loadKernelPartitions (KernelSlot& slot, int pass, const double* taps, int n) noexcept;
} // namespace qiv
