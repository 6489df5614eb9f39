// The tail of long kernels: partitions of 2048 taps against 4096-point spectra of the input
// (overlap-save), summed a few per sample over each 2048-sample period for the next period's
// output. Its output is added sample by sample to the block-rate head's.
#include "LinearEngine.h"

#include "RealPairFft.h"
#include "SpectrumMultiply.h"

#include <algorithm>

namespace qiv
{
namespace
{
/** The overlap-save output of one period from mid and side sums: left, right. */
void periodOutput (const double (*sums)[fir::tailSpectrumDoubles], TailTracks& tails, double (*output)[fir::tailBlock]) noexcept
{
    constexpr double scale = 1.0 / fir::tailFftSize;  // exact: a power of two
    inverseRealPair (sums[0], sums[1], fir::tailFftLog2, fir::tailSplitStride, tails.transformRe, tails.transformIm);
    for (int k = 0; k < fir::tailBlock; ++k)
    {
        const double m = tails.transformIm[fir::tailBlock + k] * scale, s = tails.transformRe[fir::tailBlock + k] * scale;
        output[0][k] = m + s;
        output[1][k] = m - s;
    }
}

void clearSums (double (*sums)[fir::tailSpectrumDoubles]) noexcept
{
    std::fill (&sums[0][0], &sums[0][0] + 2 * fir::tailSpectrumDoubles, 0.0);
}
} // namespace

TailTrack* LinearEngine::tailTrackFor (int slotIndex) noexcept
{
    if (tails == nullptr || slotIndex < 0)
        return nullptr;
    for (auto& track : tails->track)
        if (track.slot == slotIndex)
            return &track;
    return nullptr;
}

bool LinearEngine::tailGathered (int slotIndex) noexcept
{
    if (slots[(std::size_t) slotIndex]->tailCount == 0)
        return true;
    const TailTrack* track = tailTrackFor (slotIndex);
    return track != nullptr && track->gathering && track->gatherComplete;
}

// The tracks follow the kernels in use; the one gathering (a kernel about to start) begins
// afresh over the coming block: the next period's sums up to where a running track would be
// at its start, and, when it starts mid-period, the sums of the period then playing.
void LinearEngine::assignTailTracks (int gatherSlot) noexcept
{
    currentTail = previousTail = nullptr;
    if (tails == nullptr)
        return;
    const auto hasTail = [this] (int slotIndex)
    { return slotIndex >= 0 && ! slots[(std::size_t) slotIndex]->pureDelay && slots[(std::size_t) slotIndex]->tailCount > 0; };
    const int playingSlot = currentSlot >= 0 && overlapPrimed ? currentSlot : -1;

    for (auto& track : tails->track)
        if (track.slot < 0 || ! ((track.slot == playingSlot || track.slot == previousSlot || track.slot == gatherSlot) && hasTail (track.slot)))
        {
            track.slot = -1;
            track.playing = false;
        }

    if (hasTail (gatherSlot))
    {
        TailTrack* track = tailTrackFor (gatherSlot);
        for (auto& candidate : tails->track)
            if (track == nullptr && candidate.slot < 0)
                track = &candidate;
        if (track != nullptr)
        {
            track->slot = gatherSlot;
            track->partsPeriod = -1;  // the slot may hold another kernel than when it was last followed
            track->nextDone = track->catchUpDone = 0;
            clearSums (track->next);
            clearSums (track->catchUp);
            track->gathering = true;
            track->gatherComplete = false;
            // A start at a period's end plays the sums just gathered; any other plays its own.
            track->catchingUp = collectingBlock % fir::blocksPerTailBlock != fir::blocksPerTailBlock - 1;
            track->playing = false;
        }
    }
    currentTail = tailTrackFor (currentSlot);
    previousTail = tailTrackFor (previousSlot);
}

void LinearEngine::stopTailTracks() noexcept
{
    if (tails != nullptr)
        for (auto& track : tails->track)
        {
            track.slot = -1;
            track.playing = false;
        }
    currentTail = previousTail = nullptr;
}

// Every tail partition p against tail block `newest` − p.
void LinearEngine::gatherTailPartitions (const KernelSlot& slot, PartitionSpectra& parts, std::int64_t newest) const noexcept
{
    static_assert (fir::maxTailPartitions <= PartitionSpectra::capacity, "every tail partition fits");
    parts.count = slot.tailCount;
    parts.shared = slot.sharedSpectra;
    for (int p = 0; p < parts.count; ++p)
    {
        parts.h[0][p] = slot.tailPartition (0, p);
        parts.h[1][p] = slot.tailPartition (1, p);
        parts.xMid[p] = spectra->tailBlock (0, newest - p);
        parts.xSide[p] = spectra->tailBlock (1, newest - p);
    }
}

// blockPos samples of the block are in. A running track keeps pace with the period, so its
// sums are complete at the period's last sample; a gathering one reaches that pace by the end
// of its block, and sums the playing period's output over the same block. Sums go four bins at a
// time through every tail partition.
void LinearEngine::advanceTailSums() noexcept
{
    if (tails == nullptr || spectra == nullptr || blockPos < tailsIdleUntil)
        return;
    constexpr int chunks = fir::tailSpectrumChunks;
    int nextDue = fir::blockSize + 1;
    const int block = (int) (collectingBlock % fir::blocksPerTailBlock);
    const std::int64_t period = collectingBlock / fir::blocksPerTailBlock;
    const auto advance = [] (double (*sums)[fir::tailSpectrumDoubles], const PartitionSpectra& parts, std::int32_t& done, int target)
    {
        if (done >= target)
            return;
        multiplyAccumulateBins (sums[0], sums[1], parts, 4 * done, 4 * target, fir::tailSplitStride);
        done = target;
    };
    for (auto& track : tails->track)
    {
        if (track.slot < 0)
            continue;
        const KernelSlot& slot = *slots[(std::size_t) track.slot];
        if (track.partsPeriod != period || track.partsStore != spectra)
        {
            gatherTailPartitions (slot, track.nextParts, period - 1);
            gatherTailPartitions (slot, track.catchUpParts, period - 2);
            track.partsPeriod = period;
            track.partsStore = spectra;
        }
        const int nextTarget = track.gathering ? chunks * (block + 1) * blockPos / fir::tailBlock
                                               : chunks * (block * fir::blockSize + blockPos) / fir::tailBlock;
        advance (track.next, track.nextParts, track.nextDone, nextTarget);
        if (track.nextDone < chunks)
            nextDue = std::min (nextDue, track.gathering
                                             ? firstPositionReaching (track.nextDone + 1, chunks * (block + 1), fir::tailBlock)
                                             : firstPositionReaching (track.nextDone + 1, chunks, fir::tailBlock)
                                                   - block * fir::blockSize);
        if (track.catchingUp)
        {
            advance (track.catchUp, track.catchUpParts, track.catchUpDone, chunks * blockPos / fir::blockSize);
            if (track.catchUpDone < chunks)
                nextDue = std::min (nextDue, firstPositionReaching (track.catchUpDone + 1, chunks, fir::blockSize));
        }
        if (track.gathering && blockPos == fir::blockSize)
            track.gatherComplete = true;
        else if (track.gathering)
            nextDue = std::min (nextDue, (int) fir::blockSize);
    }
    tailsIdleUntil = nextDue;
}

// A period ended: its tail block of input is transformed, and every track's sums become the
// output of the period now starting.
void LinearEngine::finishTailPeriod() noexcept
{
    transformTailBlock (collectingBlock / fir::blocksPerTailBlock - 1, false);
    if (tails == nullptr)
        return;
    for (auto& track : tails->track)
    {
        if (track.slot < 0)
            continue;
        const bool complete = track.nextDone == fir::tailSpectrumChunks;
        if (complete)
            periodOutput (track.next, *tails, track.output);
        track.playing = complete;
        clearSums (track.next);
        track.nextDone = 0;
    }
}

// A kernel starts playing: a mid-period start plays the period's output it gathered.
void LinearEngine::startTail (int slotIndex) noexcept
{
    TailTrack* track = tailTrackFor (slotIndex);
    if (track == nullptr)
        return;
    if (track->catchingUp)
    {
        periodOutput (track->catchUp, *tails, track->output);
        track->playing = true;
        track->catchingUp = false;
    }
    track->gathering = false;
}
} // namespace qiv
