// The audio-thread side of the input spectra: taking a store the designer offers, making the
// blocks it must hold from the plain sample history, writing each new block (and each new tail
// block) as it completes, and retiring a store once another one serves the kernels in use.
#include "LinearEngine.h"

#include "RealPairFft.h"
#include "SplitFft.h"

#include <algorithm>

namespace qiv
{
namespace
{
// Blocks made from the sample history per block boundary while a store fills: its block
// spectra at once (at most 18), its tail spectra a few at a time (up to 32 of 4096 points).
constexpr int tailBlocksMadePerBoundary = 4;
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
    {
        transformRe[k] = (left[k] + right[k]) * 0.5;
        transformIm[k] = (left[k] - right[k]) * 0.5;
    }
    std::fill (transformRe + fir::blockSize, transformRe + fir::fftSize, 0.0);  // zero-padded
    std::fill (transformIm + fir::blockSize, transformIm + fir::fftSize, 0.0);
    splitFftForwardReversed (transformRe, transformIm, fir::fftLog2);

    if (incoming != nullptr)
        splitRealPair (transformRe, transformIm, fir::fftLog2, fir::splitStride, incoming->block (0, n), incoming->block (1, n));
    if (! late && spectra != nullptr)
        splitRealPair (transformRe, transformIm, fir::fftLog2, fir::splitStride, spectra->block (0, n), spectra->block (1, n));
}

// Tail block n: the two tail blocks of input ending with it (overlap-save); input before
// preparation counts as silence.
void LinearEngine::transformTailBlock (std::int64_t n, bool late) noexcept
{
    const bool toIncoming = incoming != nullptr && incoming->tailPositions > 0;
    const bool toCurrent = ! late && spectra != nullptr && spectra->tailPositions > 0;
    if (tails == nullptr || ! (toIncoming || toCurrent))
        return;

    double* re = tails->transformRe;
    double* im = tails->transformIm;
    const double* left = inputRing.data();
    const double* right = left + fir::inputRingLength;
    // Samples before preparation count as silence; the ring wraps at most once over the span.
    const std::int64_t first = (n - 1) * fir::tailBlock;
    const int silent = first < 0 ? (int) std::min<std::int64_t> (-first, fir::tailFftSize) : 0;
    const auto start = (int) (((first % fir::inputRingLength) + fir::inputRingLength) % fir::inputRingLength);
    std::fill (re, re + silent, 0.0);
    std::fill (im, im + silent, 0.0);
    // Up to the ring's end, then on from its start.
    const int unwrapped = std::max (silent, std::min (fir::tailFftSize, fir::inputRingLength - start));
    for (int k = silent; k < unwrapped; ++k)
    {
        re[k] = (left[start + k] + right[start + k]) * 0.5;
        im[k] = (left[start + k] - right[start + k]) * 0.5;
    }
    for (int k = unwrapped; k < fir::tailFftSize; ++k)
    {
        const int pos = start + k - fir::inputRingLength;
        re[k] = (left[pos] + right[pos]) * 0.5;
        im[k] = (left[pos] - right[pos]) * 0.5;
    }
    splitFftForwardReversed (re, im, fir::tailFftLog2);

    if (toIncoming)
        splitRealPair (re, im, fir::tailFftLog2, fir::tailSplitStride, incoming->tailBlock (0, n), incoming->tailBlock (1, n));
    if (toCurrent)
        splitRealPair (re, im, fir::tailFftLog2, fir::tailSplitStride, spectra->tailBlock (0, n), spectra->tailBlock (1, n));
}
} // namespace qiv
