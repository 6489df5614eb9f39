#pragma once

#include "KernelSlot.h"
#include "SpectrumMultiply.h"


namespace qiv
{
/** The tail of up to three kernels at once (the current one, the one fading out, the one about
    to start). Each track follows one slot: over every tail period it sums the tail partitions
    against the input spectra for the next period's output, which plays once the period ends.
    A kernel starting mid-period also sums, while it gathers, the output of the period playing.
    Allocated by a designer with the first kernel that has a tail; audio thread only after. */
struct TailTrack
{
    std::int32_t slot = -1;
    // Sums are spread over the period four bins at a time through all tail partitions at once;
    // the done counts are in those steps (fir::tailSpectrumChunks make a whole spectrum).
    std::int32_t nextDone = 0;     // steps summed into `next`
    std::int32_t catchUpDone = 0;  // the same for `catchUp`
    // The partitions and input spectra each sum reads, gathered once per period (and again when
    // the track changes kernel or the input spectra move to another store).
    PartitionSpectra nextParts, catchUpParts;
    std::int64_t partsPeriod = -1;
    const void* partsStore = nullptr;
    bool gathering = false;        // summing ahead of schedule over the block before its kernel starts
    bool catchingUp = false;       // also summing the output of the period playing
    bool playing = false;          // `output` holds this period's tail output
    bool gatherComplete = false;   // the gathering block ended with everything summed
    alignas (32) double next[2][fir::tailSpectrumDoubles] {};
    alignas (32) double catchUp[2][fir::tailSpectrumDoubles] {};
    double output[2][fir::tailBlock] {};  // left, right
};

struct TailTracks
{
    TailTrack track[3];
    alignas (32) double transformRe[fir::tailFftSize] {};  // one tail transform, split
    alignas (32) double transformIm[fir::tailFftSize] {};
};
} // namespace qiv
