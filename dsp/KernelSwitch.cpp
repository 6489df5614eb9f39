// Which kernel the convolver runs: taking new kernels from the slots at block boundaries, the
// newest of several, only at the latency the processor reports; crossfading between kernels
// of one latency, switching at once between latencies.
#include "LinearEngine.h"

#include <algorithm>

namespace qiv
{
// Claims every ready slot; keeps the newest of those with the required delay whose input the
// convolver can provide, frees older ones and puts the others back for later. Returns the
// kept slot (in use) or −1.
int LinearEngine::sweepReadySlots (std::int32_t requiredDelay) noexcept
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
    return best;
}

// The input spectra a kernel reads must reach back over all its partitions. Only the incoming
// store may: it is normally complete long before a kernel is designed; if not, it is completed
// now, so the kernel still starts with the whole input behind it. The kernels in use need
// fewer blocks than this one, so the larger store serves them too.
bool LinearEngine::makeRunnable (int slotIndex) noexcept
{
    const KernelSlot& slot = *slots[(std::size_t) slotIndex];
    if (slot.pureDelay || (spectra != nullptr && spectra->holds (slot)))
        return true;
    primeIncomingSpectra (true);
    return spectra != nullptr && spectra->holds (slot);
}

// A kernel of the latency in force fades in over the one playing; across a latency change, or
// when nothing plays yet, it replaces the current one at once and starts after gathering its
// sums for a block (the delayed input stands in meanwhile, as before any kernel).
void LinearEngine::startKernel (int slotIndex, bool crossfade) noexcept
{
    if (crossfade)
    {
        previousSlot = currentSlot;
        crossfadePos = 0;
        std::copy (&overlap[0][0], &overlap[0][0] + 2 * fir::blockSize, &fadeOverlap[0][0]);
    }
    else
    {
        if (currentSlot >= 0)
            releaseSlot (currentSlot, slotFree);
        overlapPrimed = false;
    }
    currentSlot = slotIndex;
}

// Its sums go with it: the slot may hold another kernel by the time it is taken again.
void LinearEngine::dropWaitingKernel (std::int32_t newState) noexcept
{
    releaseSlot (waitingSlot, newState);
    if (partialSlot[waitingTrack] == waitingSlot)
        partialSlot[waitingTrack] = -1;
    waitingSlot = -1;
}

void LinearEngine::selectKernelSlot (std::int32_t requiredDelay) noexcept
{
    // A kernel that waited while its sums were gathered over the block just completed.
    bool fadeStarted = false;
    if (waitingSlot >= 0)
    {
        if (slots[(std::size_t) waitingSlot]->delay != requiredDelay)
            dropWaitingKernel (slotReady);  // the latency changed meanwhile
        else if (previousSlot < 0 && waitingSumsCompleteFor (waitingSlot))
        {
            startKernel (waitingSlot, true);
            waitingSlot = -1;
            fadeStarted = true;
        }
    }

    int best = sweepReadySlots (requiredDelay);
    if (best >= 0 && waitingSlot >= 0)
    {
        // The newest kernel wins; the other one is never heard.
        if (slots[(std::size_t) best]->generation > slots[(std::size_t) waitingSlot]->generation)
            dropWaitingKernel (slotFree);
        else
        {
            releaseSlot (best, slotFree);
            best = -1;
        }
    }
    if (best >= 0 && ! makeRunnable (best))
    {
        releaseSlot (best, slotReady);
        best = -1;
    }

    if (best >= 0)
    {
        const KernelSlot& taken = *slots[(std::size_t) best];
        const bool playing = currentSlot >= 0 && overlapPrimed;
        const bool fadesIn = playing && slots[(std::size_t) currentSlot]->delay == requiredDelay
                             && ! (slots[(std::size_t) currentSlot]->pureDelay && taken.pureDelay);
        if (fadesIn && ! taken.pureDelay)
            waitingSlot = best;  // its sums are gathered over the block before it starts
        else if (previousSlot >= 0 || fadeStarted)
            releaseSlot (best, slotReady);  // no switch while a crossfade runs
        else
        {
            startKernel (best, fadesIn);  // a pure delay needs no sums: it fades in at once
            fadeStarted = fadesIn;
        }
    }

    if (currentSlot >= 0)
    {
        const KernelSlot& current = *slots[(std::size_t) currentSlot];
        if (fadeStarted || ! overlapPrimed)
        {
            // A kernel starts with the tail it would have had if it had been running, so its
            // first block is already correct. Its sums were gathered over the block just
            // completed; a kernel found now gathers them first (no output from it until then).
            if (current.pureDelay || waitingSumsCompleteFor (currentSlot))
            {
                renderKernelBlock (currentSlot, blockOutput, overlap, true);
                startTail (currentSlot);
                overlapPrimed = true;
            }
        }
        else
            renderKernelBlock (currentSlot, blockOutput, overlap, false);

        if (previousSlot >= 0)
            renderKernelBlock (previousSlot, fadeOutput, fadeOverlap, false);
    }
    restartPartialSums();
    assignTailTracks (partialSlot[waitingTrack]);
}
} // namespace qiv
