// The audio-thread side of the input spectra: taking a store the designer offers, making the
// blocks it must hold from the plain sample history, writing each new block (and each new tail
// block) as it completes, and retiring a store once another one serves the kernels in use.
#include "LinearEngine.h"

#include "Fft.h"

#include <algorithm>

namespace qiv
{
namespace
{
constexpr int bins = fir::fftSize;
// Blocks made from the sample history per block boundary while a store fills: its block
// spectra at once (at most 18), its tail spectra a few at a time (up to 32 of 4096 points).
constexpr int tailBlocksMadePerBoundary = 4;

/** Splits the transform of mid + i·side (n points) into the two spectra, bins 0 … n/2. */
void splitPair (const std::complex<double>* z, int n, int stride, double* mid, double* side) noexcept
{
    for (int b = 0; b <= n / 2; ++b)
    {
        const std::complex<double> zb = z[b];
        const std::complex<double> mirror = std::conj (z[(n - b) % n]);
        const std::complex<double> m = (zb + mirror) * 0.5;
        const std::complex<double> d = zb - mirror;  // 2i·side
        mid[b] = m.real();
        mid[stride + b] = m.imag();
        side[b] = d.imag() * 0.5;
        side[stride + b] = -d.real() * 0.5;
    }
}
} // namespace

void LinearEngine::retire (InputSpectrumStore*& store) noexcept
{
    if (store != nullptr)
        store->retired.store (true, std::memory_order_release);
    store = nullptr;
}

// A store offered by the designer: the blocks it must hold from the start are the ones
// before this boundary, made from the sample history; the block just completed and every
// later one are written as they complete. Likewise for tail blocks.
void LinearEngine::takeOfferedInputSpectra() noexcept
{
    InputSpectrumStore* offered = offeredSpectra.exchange (nullptr, std::memory_order_acquire);
    // Offered before any store whose kernels have a tail, so seen no later than that store.
    if (tails == nullptr)
        tails = offeredTailTracks.load (std::memory_order_acquire);
    if (offered == nullptr)
        return;
    retire (incoming);  // superseded before it was complete
    incoming = offered;
    const std::int64_t completed = collectingBlock - 1;
    incoming->primeEnd = completed;
    incoming->primeNext = std::max<std::int64_t> (0, completed - incoming->positions + 1);
    // Tail blocks complete at period ends; one completing at this very boundary is written live.
    const std::int64_t tailEnd = (collectingBlock - 1) / fir::blocksPerTailBlock;
    incoming->tailPrimeEnd = tailEnd;
    incoming->tailPrimeNext = std::max<std::int64_t> (0, tailEnd - incoming->tailPositions);
}

void LinearEngine::primeIncomingSpectra (bool complete) noexcept
{
    if (incoming == nullptr)
        return;
    // Blocks that have meanwhile fallen out of the store's reach need nothing.
    const std::int64_t completed = collectingBlock - 1;
    incoming->primeNext = std::max (incoming->primeNext, completed - incoming->positions + 1);
    while (incoming->primeNext < incoming->primeEnd)
    {
        transformBlock (incoming->primeNext, true);
        ++incoming->primeNext;
    }
    const std::int64_t completedTail = collectingBlock / fir::blocksPerTailBlock - 1;
    incoming->tailPrimeNext = std::max (incoming->tailPrimeNext, completedTail - incoming->tailPositions + 1);
    for (int k = 0; (complete || k < tailBlocksMadePerBoundary) && incoming->tailPrimeNext < incoming->tailPrimeEnd; ++k)
    {
        transformTailBlock (incoming->tailPrimeNext, true);
        ++incoming->tailPrimeNext;
    }
    if (incoming->primeNext >= incoming->primeEnd && incoming->tailPrimeNext >= incoming->tailPrimeEnd
        && holdsKernelsInUse (*incoming))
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
        if (slotIndex >= 0 && ! store.holds (*slots[(std::size_t) slotIndex]))
            return false;
    return true;
}

bool LinearEngine::canRun (const KernelSlot& slot) const noexcept
{
    return slot.pureDelay  // rendered from the sample history
           || (spectra != nullptr && spectra->holds (slot)) || (incoming != nullptr && incoming->holds (slot));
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
        splitPair (transformBuffer, bins, fir::splitStride, incoming->block (0, n), incoming->block (1, n));
    if (! late && spectra != nullptr)
        splitPair (transformBuffer, bins, fir::splitStride, spectra->block (0, n), spectra->block (1, n));
}

// Tail block n: the two tail blocks of input ending with it (overlap-save); input before
// preparation counts as silence.
void LinearEngine::transformTailBlock (std::int64_t n, bool late) noexcept
{
    const bool toIncoming = incoming != nullptr && incoming->tailPositions > 0;
    const bool toCurrent = ! late && spectra != nullptr && spectra->tailPositions > 0;
    if (tails == nullptr || ! (toIncoming || toCurrent))
        return;

    std::complex<double>* z = tails->transform;
    const double* left = inputRing.data();
    const double* right = left + fir::inputRingLength;
    // Samples before preparation count as silence; the ring wraps at most once over the span.
    const std::int64_t first = (n - 1) * fir::tailBlock;
    const int silent = first < 0 ? (int) std::min<std::int64_t> (-first, fir::tailFftSize) : 0;
    std::fill (z, z + silent, std::complex<double> {});
    auto pos = (int) ((first + silent) % fir::inputRingLength);
    for (int k = silent; k < fir::tailFftSize; ++k)
    {
        z[k] = std::complex<double> ((left[pos] + right[pos]) * 0.5, (left[pos] - right[pos]) * 0.5);
        if (++pos == fir::inputRingLength)
            pos = 0;
    }
    fftInPlace (z, fir::tailFftSize);

    if (toIncoming)
        splitPair (z, fir::tailFftSize, fir::tailSplitStride, incoming->tailBlock (0, n), incoming->tailBlock (1, n));
    if (toCurrent)
        splitPair (z, fir::tailFftSize, fir::tailSplitStride, spectra->tailBlock (0, n), spectra->tailBlock (1, n));
}
} // namespace qiv
