// The audio-thread side of the input spectra: taking a store the designer offers, making the
// blocks it must hold from the plain sample history, writing each new block, and retiring a
// store once another one serves the kernels in use.
#include "LinearEngine.h"

#include "Fft.h"

#include <algorithm>

namespace qiv
{
namespace
{
constexpr int bins = fir::fftSize;
constexpr int halfBins = fir::spectrumBins;
} // namespace

void LinearEngine::retire (InputSpectrumStore*& store) noexcept
{
    if (store != nullptr)
        store->retired.store (true, std::memory_order_release);
    store = nullptr;
}

// A store offered by the designer: the blocks it must hold from the start are the ones
// before this boundary, made from the sample history; the block just completed and every
// later one are written as they complete.
void LinearEngine::takeOfferedInputSpectra() noexcept
{
    InputSpectrumStore* offered = offeredSpectra.exchange (nullptr, std::memory_order_acquire);
    if (offered == nullptr)
        return;
    retire (incoming);  // superseded before it was complete
    incoming = offered;
    const std::int64_t completed = collectingBlock - 1;
    incoming->primeEnd = completed;
    incoming->primeNext = std::max<std::int64_t> (0, completed - incoming->positions + 1);
}

void LinearEngine::primeIncomingSpectra (int maxBlocks) noexcept
{
    if (incoming == nullptr)
        return;
    // Blocks that have meanwhile fallen out of the store's reach need nothing.
    const std::int64_t completed = collectingBlock - 1;
    incoming->primeNext = std::max (incoming->primeNext, completed - incoming->positions + 1);
    for (int k = 0; k < maxBlocks && incoming->primeNext < incoming->primeEnd; ++k)
    {
        transformBlock (incoming->primeNext, true);
        ++incoming->primeNext;
    }
    if (incoming->primeNext >= incoming->primeEnd && holdsKernelsInUse (*incoming))
        promoteIncomingSpectra();
}

void LinearEngine::promoteIncomingSpectra() noexcept
{
    retire (spectra);
    spectra = incoming;
    incoming = nullptr;
}

bool LinearEngine::holdsKernelsInUse (const InputSpectrumStore& store) const noexcept
{
    for (const int slotIndex : { currentSlot, previousSlot, waitingSlot })
        if (slotIndex >= 0 && ! store.holds (fir::spectrumPositionsFor (slots[(std::size_t) slotIndex]->partitionCount))
            && ! slots[(std::size_t) slotIndex]->pureDelay)
            return false;
    return true;
}

bool LinearEngine::canRun (const KernelSlot& slot) const noexcept
{
    if (slot.pureDelay)
        return true;  // rendered from the sample history
    const int needed = fir::spectrumPositionsFor (slot.partitionCount);
    return (spectra != nullptr && spectra->holds (needed)) || (incoming != nullptr && incoming->holds (needed));
}

// Mid and side are real, so one complex transform of mid + i·side yields both spectra. The
// block just completed goes to every store; an earlier one, made late, only to the incoming.
void LinearEngine::transformBlock (std::int64_t n, bool late) noexcept
{
    const double* left = inputRing.data() + (n % fir::inputRingBlocks) * fir::blockSize;
    const double* right = left + fir::inputRingLength;
    for (int k = 0; k < fir::blockSize; ++k)
        transformBuffer[k] = std::complex<double> ((left[k] + right[k]) * 0.5, (left[k] - right[k]) * 0.5);
    std::fill (transformBuffer + fir::blockSize, transformBuffer + bins, std::complex<double> {});
    fftInPlace (transformBuffer, bins);

    if (incoming != nullptr)
        storeBlockSpectrum (*incoming, n);
    if (! late && spectra != nullptr)
        storeBlockSpectrum (*spectra, n);
}

void LinearEngine::storeBlockSpectrum (InputSpectrumStore& store, std::int64_t blockNumber) noexcept
{
    double* mid = store.block (0, blockNumber);
    double* side = store.block (1, blockNumber);
    for (int b = 0; b < halfBins; ++b)
    {
        const std::complex<double> z = transformBuffer[b];
        const std::complex<double> mirror = std::conj (transformBuffer[(bins - b) % bins]);
        const std::complex<double> m = (z + mirror) * 0.5;
        const std::complex<double> d = z - mirror;  // 2i·side
        mid[b] = m.real();
        mid[fir::splitStride + b] = m.imag();
        side[b] = d.imag() * 0.5;
        side[fir::splitStride + b] = -d.real() * 0.5;
    }
}
} // namespace qiv
