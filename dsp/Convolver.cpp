// The audio-thread side of LinearEngine: sample history, partitioned convolution of mid and
// side, kernel takeover at block boundaries and the crossfade between kernels.
#include "LinearEngine.h"

#include "RealPairFft.h"
#include "SpectrumMultiply.h"

#include <algorithm>
#include <cstring>

namespace qiv
{
namespace
{
enum HistoryChannel
{
    historyAuditionLeft,
    historyAuditionRight,
    historyAuditionBand
};
constexpr double inverseScale = 1.0 / fir::fftSize;  // exact: a power of two

/** No audition signal in these samples: both parts exactly +0 (a −0 is written as it is). */
bool quietAudition (const double (*audition)[2], int n) noexcept
{
    std::uint64_t bits = 0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 2; ++c)
        {
            std::uint64_t b;
            std::memcpy (&b, &audition[i][c], sizeof b);
            bits |= b;
        }
    return bits == 0;
}
} // namespace

bool LinearEngine::writeAudition (const double (*audition)[2], std::int32_t auditionBand, int n) noexcept
{
    if (auditionBand < 0 && quietAudition (audition, n))
    {
        if (quietHistory >= fir::historyLength)
            return false;  // nothing but quiet there already
        quietHistory = std::min (quietHistory + n, (std::int32_t) fir::historyLength);
    }
    else
        quietHistory = 0;
    double* const h = history.data() + historyPos;
    const double band = (double) auditionBand;
    for (int i = 0; i < n; ++i)
    {
        h[(std::ptrdiff_t) historyAuditionLeft * fir::historyLength + i] = audition[i][0];
        h[(std::ptrdiff_t) historyAuditionRight * fir::historyLength + i] = audition[i][1];
        h[(std::ptrdiff_t) historyAuditionBand * fir::historyLength + i] = band;
    }
    return true;
}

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
    stopPartialSums();
    partialsIdleUntil = tailsIdleUntil = 0;
    currentTail = previousTail = nullptr;
    waitingSlot = -1;
    blockPos = 0;
    collectingBlock = 0;
    ringBase = 0;
    historyPos = 0;
    quietHistory = fir::historyLength;
    currentSlot = -1;
    previousSlot = -1;
    crossfadePos = 0;
    overlapPrimed = false;
}

const double* LinearEngine::inputSpectrum (int channel, std::int64_t blockNumber) const noexcept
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
    const double input[1][2] = { { inputLeft, inputRight } };
    const double audition[1][2] = { { auditionLeft, auditionRight } };
    FirRun run;
    convolveRun (input, audition, auditionBand, 1, firActive, run);
    return run[0];
}

void LinearEngine::convolveRun (const double (*input)[2], const double (*audition)[2], std::int32_t auditionBand,
                                int length, bool firActive, FirRun& r) noexcept
{
    length = std::min (length, FirRun::capacity);
    const std::int32_t delay = std::clamp (reportedLatency.load (std::memory_order_acquire), 0, fir::maxDelay);
    double* const left = inputRing.data();
    double* const right = left + fir::inputRingLength;
    double* const h = history.data();
    const double* const auditionLefts = h + (std::ptrdiff_t) historyAuditionLeft * fir::historyLength;
    const double* const auditionRights = h + (std::ptrdiff_t) historyAuditionRight * fir::historyLength;
    const double* const auditionBands = h + (std::ptrdiff_t) historyAuditionBand * fir::historyLength;

    for (int k = 0; k < length;)
    {
        // A stretch stays inside one block, one pass over each ring and one step of the
        // crossfade's schedule (it ends where the fade does), so each of its loops runs straight.
        const int writePos = ringBase + blockPos;
        int readPos = writePos - delay;
        if (readPos < 0)
            readPos += fir::inputRingLength;
        int auditionPos = historyPos - delay;
        if (auditionPos < 0)
            auditionPos += fir::historyLength;
        int n = std::min ({ length - k, fir::blockSize - blockPos, fir::historyLength - historyPos,
                            fir::inputRingLength - readPos, fir::historyLength - auditionPos });
        if (previousSlot >= 0)
            n = std::max (1, std::min (n, fir::crossfadeSamples - crossfadePos));

        // Written before read: with a delay shorter than the stretch the samples just written
        // are the ones read back (with no delay, each sample itself).
        for (int i = 0; i < n; ++i)
        {
            left[writePos + i] = input[k + i][0];
            right[writePos + i] = input[k + i][1];
        }
        const bool auditionWritten = writeAudition (audition + k, auditionBand, n);
        double (*const dry)[2] = r.dry + k;
        double (*const out)[2] = r.out + k;
        for (int i = 0; i < n; ++i)
        {
            dry[i][0] = left[readPos + i];
            dry[i][1] = right[readPos + i];
        }
        if (auditionWritten || quietHistory < fir::historyLength)
            for (int i = 0; i < n; ++i)
            {
                r.audition[k + i][0] = auditionLefts[auditionPos + i];
                r.audition[k + i][1] = auditionRights[auditionPos + i];
                r.auditionBand[k + i] = (std::int32_t) auditionBands[auditionPos + i];
            }
        else
        {
            std::fill (&r.audition[k][0], &r.audition[k][0] + 2 * n, 0.0);
            std::fill (r.auditionBand + k, r.auditionBand + k + n, -1);
        }

        // Until a kernel's output is rendered (none yet, a pure delay, or FIR just re-enabled and
        // its tail not primed again) the delayed input stands in: never a dropout.
        const bool kernelOutput = currentSlot >= 0 && overlapPrimed && ! slots[(std::size_t) currentSlot]->pureDelay;
        const int periodPos = (int) (collectingBlock % fir::blocksPerTailBlock) * fir::blockSize + blockPos;
        if (kernelOutput)
        {
            const bool tail = currentTail != nullptr && currentTail->playing;
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < 2; ++c)
                    out[i][c] = tail ? blockOutput[c][blockPos + i] + currentTail->output[c][periodPos + i]
                                     : blockOutput[c][blockPos + i];
        }
        else
            std::copy (&dry[0][0], &dry[0][0] + 2 * n, &out[0][0]);

        if (previousSlot >= 0)
        {
            // Smoothstep from the previous kernel's output to the current one over the crossfade.
            const bool tail = previousTail != nullptr && previousTail->playing;
            for (int i = 0; i < n; ++i)
            {
                const double t = std::min ((double) crossfadePos / (double) fir::crossfadeSamples, 1.0);
                const double s = t * t * (3.0 - 2.0 * t);
                for (int c = 0; c < 2; ++c)
                {
                    double f = fadeOutput[c][blockPos + i];
                    if (tail)
                        f += previousTail->output[c][periodPos + i];
                    out[i][c] = f + (out[i][c] - f) * s;
                }
                ++crossfadePos;
            }
            if (crossfadePos >= fir::crossfadeSamples)
            {
                releaseSlot (previousSlot, slotFree);
                previousSlot = -1;
                partialSlot[previousTrack] = -1;
            }
        }

        k += n;
        blockPos += n;
        historyPos += n;
        if (historyPos == fir::historyLength)
            historyPos = 0;
        if (firActive)
        {
            if (blockPos >= partialsIdleUntil)  // most stretches have nothing due
                advancePartialSums();
            if (blockPos >= tailsIdleUntil)
                advanceTailSums();
        }
        if (blockPos == fir::blockSize)
        {
            blockPos = 0;
            finishBlock (firActive, delay);
        }
    }
}

void LinearEngine::feedHistory (const double (*dry)[2], const double (*audition)[2], std::int32_t auditionBand,
                                int length) noexcept
{
    double* const left = inputRing.data();
    double* const right = left + fir::inputRingLength;
    for (int k = 0; k < length;)
    {
        // A crossfade still running counts its steps sample by sample.
        if (previousSlot >= 0)
        {
            convolveSample (dry[k][0], dry[k][1], audition[k][0], audition[k][1], auditionBand, false);
            ++k;
            continue;
        }
        // A stretch ends at the end of the input, of the block or of the history.
        const int n = std::min ({ length - k, fir::blockSize - blockPos, fir::historyLength - historyPos });
        const int writePos = ringBase + blockPos;
        for (int i = 0; i < n; ++i)
        {
            left[writePos + i] = dry[k + i][0];
            right[writePos + i] = dry[k + i][1];
        }
        writeAudition (audition + k, auditionBand, n);

        k += n;
        blockPos += n;
        historyPos += n;
        if (historyPos == fir::historyLength)
            historyPos = 0;
        if (blockPos == fir::blockSize)
        {
            blockPos = 0;
            // Outside an FIR mode the block's end does not read the latency.
            finishBlock (false, 0);
        }
    }
}

void LinearEngine::finishBlock (bool firActive, std::int32_t delay) noexcept
{
    const std::int64_t completed = collectingBlock++;
    partialsIdleUntil = tailsIdleUntil = 0;  // the sums of the new block are scheduled afresh
    ringBase += fir::blockSize;
    if (ringBase == fir::inputRingLength)
        ringBase = 0;

    // Until a kernel has needed input spectra, no transform runs at all.
    takeOfferedInputSpectra();
    if (spectra != nullptr || incoming != nullptr)
        transformBlock (completed, false);
    if (collectingBlock % fir::blocksPerTailBlock == 0)
        finishTailPeriod();
    primeIncomingSpectra (false);

    if (firActive)
    {
        selectKernelSlot (delay);
        return;
    }
    for (int c = 0; c < 2; ++c)
        std::fill (std::begin (blockOutput[c]), std::end (blockOutput[c]), 0.0);
    overlapPrimed = false;
    if (waitingSlot >= 0)
        dropWaitingKernel (slotReady);  // its sums would be stale; offered again later
    stopPartialSums();
    stopTailTracks();
    // A crossfade's saved tail goes stale just like the current one; nobody hears the
    // FIR output meanwhile, so end the fade rather than resume it with a wrong tail.
    if (previousSlot >= 0)
    {
        releaseSlot (previousSlot, slotFree);
        previousSlot = -1;
    }
}

void LinearEngine::restartPartialSums() noexcept
{
    // The waiting kernel gathers its sums only over the block that ends where it can start:
    // the next boundary, unless a crossfade still runs past it.
    // A current kernel not yet playing (just taken, or FIR just re-enabled) gathers the same way.
    const bool waitingCanStart = previousSlot < 0 || crossfadePos + fir::blockSize >= fir::crossfadeSamples;
    const bool currentGathers = currentSlot >= 0 && ! overlapPrimed;
    const int tracks[3] = { currentGathers ? -1 : currentSlot, previousSlot,
                            currentGathers ? currentSlot : waitingCanStart ? waitingSlot : -1 };
    for (int t = 0; t < 3; ++t)
    {
        const int slotIndex = tracks[t];
        partialSlot[t] = slotIndex >= 0 && ! slots[(std::size_t) slotIndex]->pureDelay ? slotIndex : -1;
        partialDone[t] = 0;
        if (partialSlot[t] < 0)
            continue;
        for (int c = 0; c < 2; ++c)
            std::fill (std::begin (partialSums[t][c]), std::end (partialSums[t][c]), 0.0);
        // Partition i meets the block i before the one now collecting.
        gatherHeadPartitions (*slots[(std::size_t) slotIndex], partialParts[t], 1, collectingBlock);
    }
    waitingPrimeDone = 0;
    if (partialSlot[waitingTrack] >= 0)
    {
        for (int c = 0; c < 2; ++c)
            std::fill (std::begin (waitingPrimeSums[c]), std::end (waitingPrimeSums[c]), 0.0);
        gatherHeadPartitions (*slots[(std::size_t) partialSlot[waitingTrack]], waitingPrimeParts, 0, collectingBlock - 1);
    }
}

void LinearEngine::gatherHeadPartitions (const KernelSlot& slot, PartitionSpectra& parts, int first,
                                         std::int64_t newest) const noexcept
{
    static_assert (fir::maxSpectrumPositions <= PartitionSpectra::capacity, "every head partition fits");
    parts.count = std::max (0, slot.headCount - first);
    parts.shared = slot.sharedSpectra;
    for (int k = 0; k < parts.count; ++k)
    {
        const int i = first + k;
        parts.h[0][k] = slot.partition (0, i);
        parts.h[1][k] = slot.partition (1, i);
        parts.xMid[k] = inputSpectrum (0, newest - i);
        parts.xSide[k] = inputSpectrum (1, newest - i);
    }
}

void LinearEngine::stopPartialSums() noexcept
{
    for (auto& slotIndex : partialSlot)
        slotIndex = -1;
}

// blockPos samples of the block are in: the first spectrumChunks·blockPos/256 steps of four
// bins are summed, through every partition at once, so the last sample before the boundary
// completes them. The waiting kernel also sums its tail: all partitions against the blocks one
// further back. Most samples have nothing due: the first block position with work is kept, so
// they return at once.
void LinearEngine::advancePartialSums() noexcept
{
    if (blockPos < partialsIdleUntil)
        return;
    constexpr int chunks = fir::spectrumChunks;
    const int target = chunks * blockPos / fir::blockSize;
    const auto advance = [this, target] (double (*sums)[fir::spectrumDoubles], const PartitionSpectra& parts, std::int32_t& done)
    {
        if (done >= target)
            return;
        multiplyAccumulateBins (sums[0], sums[1], parts, 4 * done, 4 * target, fir::splitStride);
        done = target;
    };
    bool pending = false;
    for (int t = 0; t < 3; ++t)
    {
        if (partialSlot[t] < 0)
            continue;
        advance (partialSums[t], partialParts[t], partialDone[t]);
        if (t == waitingTrack)
            advance (waitingPrimeSums, waitingPrimeParts, waitingPrimeDone);
        pending = pending || partialDone[t] < chunks;
    }
    partialsIdleUntil = pending ? firstPositionReaching (target + 1, chunks, fir::blockSize) : fir::blockSize + 1;
}

int LinearEngine::completePartialFor (int slotIndex) const noexcept
{
    for (int t = 0; t < 3; ++t)
        if (partialSlot[t] == slotIndex && partialDone[t] == fir::spectrumChunks)
            return t;
    return -1;
}

bool LinearEngine::waitingSumsCompleteFor (int slotIndex) noexcept
{
    return slotIndex >= 0 && completePartialFor (slotIndex) == waitingTrack && waitingPrimeDone == fir::spectrumChunks
           && tailGathered (slotIndex);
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
    const int track = completePartialFor (slotIndex);
    // A kernel that waited has its tail summed already; any other new or resumed one sums it now.
    const bool tailSummed = primeTail && track == waitingTrack && waitingPrimeDone == fir::spectrumChunks;
    double (*sums)[fir::spectrumDoubles] = accumulator;
    double (*primeSums)[fir::spectrumDoubles] = primeAccumulator;
    if (track >= 0 && (! primeTail || tailSummed))
    {
        // Partitions 1 … P − 1 are summed already; partition 0 meets the block just completed.
        sums = partialSums[track];
        for (int c = 0; c < 2; ++c)
            multiplyAccumulateSpectrum (sums[c], slot.partition (c, 0), inputSpectrum (c, newest));
        if (tailSummed)
            primeSums = waitingPrimeSums;
    }
    else
    {
        PartitionSpectra parts;
        for (int c = 0; c < 2; ++c)
            std::fill (std::begin (accumulator[c]), std::end (accumulator[c]), 0.0);
        gatherHeadPartitions (slot, parts, 0, newest);
        multiplyAccumulateBins (accumulator[0], accumulator[1], parts, 0, fir::splitStride, fir::splitStride);
        if (primeTail)  // the same partitions against the blocks before
        {
            for (int c = 0; c < 2; ++c)
                std::fill (std::begin (primeAccumulator[c]), std::end (primeAccumulator[c]), 0.0);
            gatherHeadPartitions (slot, parts, 0, newest - 1);
            multiplyAccumulateBins (primeAccumulator[0], primeAccumulator[1], parts, 0, fir::splitStride, fir::splitStride);
        }
    }

    if (primeTail)
    {
        inverseRealPair (primeSums[0], primeSums[1], fir::fftLog2, fir::splitStride, transformRe, transformIm);
        for (int k = 0; k < fir::blockSize; ++k)
        {
            tail[0][k] = transformIm[fir::blockSize + k] * inverseScale;
            tail[1][k] = transformRe[fir::blockSize + k] * inverseScale;
        }
    }

    inverseRealPair (sums[0], sums[1], fir::fftLog2, fir::splitStride, transformRe, transformIm);
    for (int k = 0; k < fir::blockSize; ++k)
    {
        const double mid = transformIm[k] * inverseScale + tail[0][k];
        const double side = transformRe[k] * inverseScale + tail[1][k];
        tail[0][k] = transformIm[fir::blockSize + k] * inverseScale;
        tail[1][k] = transformRe[fir::blockSize + k] * inverseScale;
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
