// The audio-thread side of LinearEngine: sample history, partitioned convolution of mid and
// side, kernel takeover at block boundaries and the crossfade between kernels.
#include "LinearEngine.h"

#include "Fft.h"

#include <algorithm>

namespace qiv
{
namespace
{
constexpr int bins = fir::fftSize;
constexpr int halfBins = fir::spectrumBins;
// Input spectra made from the sample history per block boundary while a new store fills:
// a 258-block store is complete some nine boundaries after it arrives.
constexpr int primeBlocksPerBoundary = 32;

enum HistoryChannel
{
    historyAuditionLeft,
    historyAuditionRight,
    historyAuditionBand
};

/** acc += h·x over the bins 0 … 256 that a real signal's spectrum needs. */
inline void multiplyAccumulate (std::complex<double>* acc, const std::complex<double>* h,
                                const std::complex<double>* x) noexcept
{
    auto* __restrict a = reinterpret_cast<double*> (acc);
    const auto* __restrict hp = reinterpret_cast<const double*> (h);
    const auto* __restrict xp = reinterpret_cast<const double*> (x);
    for (int b = 0; b < 2 * halfBins; b += 2)
    {
        const double hr = hp[b], hi = hp[b + 1], xr = xp[b], xi = xp[b + 1];
        a[b] += hr * xr - hi * xi;
        a[b + 1] += hr * xi + hi * xr;
    }
}

/** Inverse transform of two real signals at once: mid lands in the real part, side in the
    imaginary part. Only bins 0 … 256 of each are given; the rest follow by symmetry. */
void inverseRealPair (const std::complex<double>* mid, const std::complex<double>* side,
                      std::complex<double>* out) noexcept
{
    const std::complex<double> i (0.0, 1.0);
    for (int b = 0; b < halfBins; ++b)
        out[b] = mid[b] + i * side[b];
    for (int b = halfBins; b < bins; ++b)
        out[b] = std::conj (mid[bins - b]) + i * std::conj (side[bins - b]);
    inverseFft (out, bins);
}
} // namespace

void LinearEngine::resetConvolver() noexcept
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0);
    std::fill (history.begin(), history.end(), 0.0);
    std::fill (history.begin() + (std::ptrdiff_t) historyAuditionBand * fir::historyLength, history.end(), -1.0);

    for (int c = 0; c < 2; ++c)
    {
        std::fill (std::begin (blockOutput[c]), std::end (blockOutput[c]), 0.0);
        std::fill (std::begin (fadeOutput[c]), std::end (fadeOutput[c]), 0.0);
        std::fill (std::begin (overlap[c]), std::end (overlap[c]), 0.0);
        std::fill (std::begin (fadeOverlap[c]), std::end (fadeOverlap[c]), 0.0);
    }
    partialSlot[0] = partialSlot[1] = -1;
    blockPos = 0;
    collectingBlock = 0;
    ringBase = 0;
    historyPos = 0;
    currentSlot = -1;
    previousSlot = -1;
    crossfadePos = 0;
    overlapPrimed = false;
}

const std::complex<double>* LinearEngine::inputSpectrum (int channel, std::int64_t blockNumber) const noexcept
{
    return spectra->block (channel, blockNumber);
}

void LinearEngine::releaseSlot (int slotIndex, std::int32_t newState) noexcept
{
    slots[(std::size_t) slotIndex]->state.store (newState, std::memory_order_release);
}

FirSample LinearEngine::convolveSample (double inputLeft, double inputRight, double auditionLeft,
                                        double auditionRight, std::int32_t auditionBand, bool firActive) noexcept
{
    const std::int32_t delay = std::clamp (reportedLatency.load (std::memory_order_acquire), 0, fir::maxDelay);

    double* const left = inputRing.data();
    double* const right = left + fir::inputRingLength;
    const int writePos = ringBase + blockPos;
    left[writePos] = inputLeft;
    right[writePos] = inputRight;

    double* const h = history.data();
    const auto at = [h] (int channel, int pos) -> double& { return h[channel * fir::historyLength + pos]; };
    at (historyAuditionLeft, historyPos) = auditionLeft;
    at (historyAuditionRight, historyPos) = auditionRight;
    at (historyAuditionBand, historyPos) = (double) auditionBand;

    int readPos = writePos - delay;
    if (readPos < 0)
        readPos += fir::inputRingLength;
    int auditionPos = historyPos - delay;
    if (auditionPos < 0)
        auditionPos += fir::historyLength;

    FirSample result;
    result.dry[0] = left[readPos];
    result.dry[1] = right[readPos];
    result.audition[0] = at (historyAuditionLeft, auditionPos);
    result.audition[1] = at (historyAuditionRight, auditionPos);
    result.auditionBand = (std::int32_t) at (historyAuditionBand, auditionPos);

    // Until a kernel's output is rendered (none yet, a pure delay, or FIR just re-enabled and
    // its tail not primed again) the delayed input stands in: never a dropout.
    const bool kernelOutput = currentSlot >= 0 && overlapPrimed && ! slots[(std::size_t) currentSlot]->pureDelay;
    result.out[0] = kernelOutput ? blockOutput[0][blockPos] : result.dry[0];
    result.out[1] = kernelOutput ? blockOutput[1][blockPos] : result.dry[1];

    if (previousSlot >= 0)
    {
        // Smoothstep from the previous kernel's output to the current one over the crossfade.
        const double t = std::min ((double) crossfadePos / (double) crossfadeLength, 1.0);
        const double s = t * t * (3.0 - 2.0 * t);
        for (int c = 0; c < 2; ++c)
        {
            const double f = fadeOutput[c][blockPos];
            result.out[c] = f + (result.out[c] - f) * s;
        }
        if (++crossfadePos >= crossfadeLength)
        {
            releaseSlot (previousSlot, slotFree);
            previousSlot = -1;
            partialSlot[1] = -1;
        }
    }

    ++blockPos;
    if (++historyPos == fir::historyLength)
        historyPos = 0;
    if (firActive)
        advancePartialSums();

    if (blockPos == fir::blockSize)
    {
        blockPos = 0;
        finishBlock (firActive, delay);
    }
    return result;
}

void LinearEngine::finishBlock (bool firActive, std::int32_t delay) noexcept
{
    const std::int64_t completed = collectingBlock++;
    ringBase += fir::blockSize;
    if (ringBase == fir::inputRingLength)
        ringBase = 0;

    // Until a kernel has needed input spectra, no transform runs at all.
    takeOfferedInputSpectra();
    if (spectra != nullptr || incoming != nullptr)
        transformBlock (completed, false);
    primeIncomingSpectra (primeBlocksPerBoundary);

    if (firActive)
    {
        selectKernelSlot (delay);
        return;
    }
    for (int c = 0; c < 2; ++c)
        std::fill (std::begin (blockOutput[c]), std::end (blockOutput[c]), 0.0);
    overlapPrimed = false;
    partialSlot[0] = partialSlot[1] = -1;
    // A crossfade's saved tail goes stale just like the current one; nobody hears the
    // FIR output meanwhile, so end the fade rather than resume it with a wrong tail.
    if (previousSlot >= 0)
    {
        releaseSlot (previousSlot, slotFree);
        previousSlot = -1;
    }
}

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
    for (const int slotIndex : { currentSlot, previousSlot })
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
    auto* mid = store.block (0, blockNumber);
    auto* side = store.block (1, blockNumber);
    for (int b = 0; b < halfBins; ++b)
    {
        const std::complex<double> z = transformBuffer[b];
        const std::complex<double> mirror = std::conj (transformBuffer[(bins - b) % bins]);
        mid[b] = (z + mirror) * 0.5;
        const std::complex<double> d = z - mirror;  // 2i·side
        side[b] = std::complex<double> (d.imag() * 0.5, -d.real() * 0.5);
    }
}

void LinearEngine::selectKernelSlot (std::int32_t requiredDelay) noexcept
{
    bool takenNow = false;
    bool primePrevious = false;

    if (previousSlot < 0)
    {
        int best = -1;
        for (int j = 0; j < (int) slots.size(); ++j)
        {
            auto& slot = *slots[(std::size_t) j];
            std::int32_t expected = slotReady;
            if (! slot.state.compare_exchange_strong (expected, slotInUse, std::memory_order_acq_rel))
                continue;

            if (slot.delay != requiredDelay || ! canRun (slot))
                releaseSlot (j, slotReady);  // not ours yet: the latency hand-over (or its input) comes first
            else if (best < 0)
                best = j;
            else if (slot.generation > slots[(std::size_t) best]->generation)
            {
                releaseSlot (best, slotFree);
                best = j;
            }
            else
                releaseSlot (j, slotFree);
        }

        if (best >= 0)
        {
            const KernelSlot& taken = *slots[(std::size_t) best];
            const int needed = fir::spectrumPositionsFor (taken.partitionCount);
            if (! taken.pureDelay && (spectra == nullptr || ! spectra->holds (needed)))
            {
                // Only the incoming store reaches back far enough. It is normally complete long
                // before a kernel is designed; if not, it is completed now, so the new kernel
                // still starts with the whole input behind it. The kernel in use needs fewer
                // blocks than the new one, so the larger store serves it too.
                primeIncomingSpectra (fir::maxSpectrumPositions);
                if (spectra == nullptr || ! spectra->holds (needed))
                {
                    releaseSlot (best, slotReady);
                    best = -1;
                }
            }
        }

        if (best >= 0)
        {
            const KernelSlot& taken = *slots[(std::size_t) best];
            const bool bothPure = currentSlot >= 0 && slots[(std::size_t) currentSlot]->pureDelay && taken.pureDelay;
            if (currentSlot >= 0 && slots[(std::size_t) currentSlot]->delay == requiredDelay && ! bothPure)
            {
                previousSlot = currentSlot;
                crossfadePos = 0;
                crossfadeLength = fir::crossfadeSamples;
                if (overlapPrimed)
                    std::copy (&overlap[0][0], &overlap[0][0] + 2 * fir::blockSize, &fadeOverlap[0][0]);
                else
                    primePrevious = true;  // FIR was just re-enabled: the old kernel's tail is stale too
            }
            else if (currentSlot >= 0)
            {
                releaseSlot (currentSlot, slotFree);  // a latency change cannot be crossfaded
            }
            currentSlot = best;
            takenNow = true;
        }
    }

    if (currentSlot < 0)
        return;

    // A kernel taken now, or resumed after a stretch without FIR, starts with the tail it would
    // have had if it had been running: its first block is already correct.
    const bool prime = takenNow || ! overlapPrimed;
    renderKernelBlock (currentSlot, blockOutput, overlap, prime);
    overlapPrimed = true;

    if (previousSlot >= 0)
        renderKernelBlock (previousSlot, fadeOutput, fadeOverlap, primePrevious);
    restartPartialSums();
}

void LinearEngine::restartPartialSums() noexcept
{
    const int tracks[2] = { currentSlot, previousSlot };
    for (int t = 0; t < 2; ++t)
    {
        const int slotIndex = tracks[t];
        partialSlot[t] = slotIndex >= 0 && ! slots[(std::size_t) slotIndex]->pureDelay ? slotIndex : -1;
        partialDone[t] = 0;
        if (partialSlot[t] >= 0)
            for (int c = 0; c < 2; ++c)
                std::fill (partialSums[t][c], partialSums[t][c] + halfBins, std::complex<double> {});
    }
}

// blockPos samples of the block are in: partitions up to (P − 1)·blockPos/256 are summed, so
// the last sample before the boundary completes them.
void LinearEngine::advancePartialSums() noexcept
{
    for (int t = 0; t < 2; ++t)
    {
        if (partialSlot[t] < 0)
            continue;
        const KernelSlot& slot = *slots[(std::size_t) partialSlot[t]];
        const int partitions = std::clamp (slot.partitionCount, 1, fir::maxPartitions);
        const int target = (partitions - 1) * blockPos / fir::blockSize;
        while (partialDone[t] < target)
        {
            const int i = ++partialDone[t];
            for (int c = 0; c < 2; ++c)  // partition i meets the block i before the one now collecting
                multiplyAccumulate (partialSums[t][c], slot.partition (c, i), inputSpectrum (c, collectingBlock - i));
        }
    }
}

int LinearEngine::completePartialFor (int slotIndex) const noexcept
{
    for (int t = 0; t < 2; ++t)
        if (partialSlot[t] == slotIndex
            && partialDone[t] == std::clamp (slots[(std::size_t) slotIndex]->partitionCount, 1, fir::maxPartitions) - 1)
            return t;
    return -1;
}

void LinearEngine::renderKernelBlock (int slotIndex, double (*output)[fir::blockSize],
                                      double (*tail)[fir::blockSize], bool primeTail) noexcept
{
    const KernelSlot& slot = *slots[(std::size_t) slotIndex];

    if (slot.pureDelay)
    {
        renderPureDelay (slot, output);
        return;
    }
    const std::int64_t newest = collectingBlock - 1;
    if (const int track = primeTail ? -1 : completePartialFor (slotIndex); track >= 0)
    {
        for (int c = 0; c < 2; ++c)
        {
            std::copy (partialSums[track][c], partialSums[track][c] + halfBins, accumulator[c]);
            multiplyAccumulate (accumulator[c], slot.partition (c, 0), inputSpectrum (c, newest));
        }
    }
    else
    {
        for (int c = 0; c < 2; ++c)
        {
            std::fill (accumulator[c], accumulator[c] + halfBins, std::complex<double> {});
            if (primeTail)
                std::fill (primeAccumulator[c], primeAccumulator[c] + halfBins, std::complex<double> {});
        }
        const int partitions = std::clamp (slot.partitionCount, 0, fir::maxPartitions);
        for (int i = 0; i < partitions; ++i)
            for (int c = 0; c < 2; ++c)
            {
                const std::complex<double>* kernel = slot.partition (c, i);
                multiplyAccumulate (accumulator[c], kernel, inputSpectrum (c, newest - i));
                if (primeTail)  // the same partition against the block before: one pass over the kernel
                    multiplyAccumulate (primeAccumulator[c], kernel, inputSpectrum (c, newest - 1 - i));
            }
    }

    if (primeTail)
    {
        inverseRealPair (primeAccumulator[0], primeAccumulator[1], transformBuffer);
        for (int k = 0; k < fir::blockSize; ++k)
        {
            tail[0][k] = transformBuffer[fir::blockSize + k].real();
            tail[1][k] = transformBuffer[fir::blockSize + k].imag();
        }
    }

    inverseRealPair (accumulator[0], accumulator[1], transformBuffer);
    for (int k = 0; k < fir::blockSize; ++k)
    {
        const double mid = transformBuffer[k].real() + tail[0][k];
        const double side = transformBuffer[k].imag() + tail[1][k];
        tail[0][k] = transformBuffer[fir::blockSize + k].real();
        tail[1][k] = transformBuffer[fir::blockSize + k].imag();
        output[0][k] = mid + side;
        output[1][k] = mid - side;
    }
}
// The identity delayed by whole blocks, straight from the sample history: the block about to
// be played starts at ringBase, so its sample k is the input `delay` samples before it.
void LinearEngine::renderPureDelay (const KernelSlot& slot, double (*output)[fir::blockSize]) noexcept
{
    const double* left = inputRing.data();
    const double* right = left + fir::inputRingLength;
    const int delay = std::clamp (slot.delay, fir::blockSize, fir::maxDelay);
    for (int k = 0; k < fir::blockSize; ++k)
    {
        int pos = ringBase + k - delay;
        if (pos < 0)
            pos += fir::inputRingLength;
        output[0][k] = left[pos];
        output[1][k] = right[pos];
    }
}
} // namespace qiv
