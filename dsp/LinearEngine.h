#pragma once

#include "FirSample.h"
#include "InputSpectrumStore.h"
#include "KernelSlot.h"
#include "LinearRequest.h"
#include "SpectrumMultiply.h"
#include "TailTracks.h"

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace qiv
{
/** The natural- and linear-phase FIR engine. A worker thread designs kernels from the
    processor's request; the four slots hand them to the audio thread lock-free; the audio
    thread runs a partitioned convolver on mid and side (256-tap partitions at the block rate,
    and for long kernels 2048-tap tail partitions once per 2048 samples) and a sample history
    that delays dry and audition signals by the reported latency. Nothing for the convolver's
    spectra exists until a kernel needs it: the designer allocates them for the kernel's length
    and the audio thread makes the input spectra of the past from the sample history.

    A new kernel starts at a block boundary after gathering its sums over the block before it,
    so no single call does a whole convolution: a kernel of the reported latency fades in over
    the playing one (512 samples, smoothstep); the first kernel, one of a new latency, or the
    current one when FIR comes back on starts at once after its gathering block, the delayed
    input standing in meanwhile.

    Threads: prepare/stopWorker/destruction on the preparing thread while no audio runs;
    designKernel on the worker (or inside prepare); convolveSample on the audio thread only;
    builtMode, designing and workerRunning read anywhere; reportedLatency written by the
    processor's latency hand-over. */
class LinearEngine
{
public:
    using RequestSource = std::function<LinearRequest()>;

    /** Allocates the slots (empty) and the plain sample history (throws std::bad_alloc).
        Kernel spectra and input spectra come with the first kernel that needs them. */
    explicit LinearEngine (RequestSource source);
    ~LinearEngine();

    LinearEngine (const LinearEngine&) = delete;
    LinearEngine& operator= (const LinearEngine&) = delete;

    /** Stops any worker, resets the convolver and the slots, designs the first kernel at once
        when the request is active, then starts the worker. Throws std::system_error when the
        thread cannot be started (the engine is then prepared without a worker). */
    void prepare (const LinearRequest& request);

    /** Stops and joins the worker. A running design notices the request and abandons, so this
        returns within a few milliseconds. Harmless when no worker runs. */
    void stopWorker();

    /** Designs the kernels of an active request into a slot and publishes them.
        False when no slot could be claimed, the design failed or a stop was requested. */
    bool designKernel (const LinearRequest& request);

    /** Publishes ready-made mid and side impulse responses (same length, at most 65537 taps)
        as a kernel of the given delay and mode code, through the normal slot protocol.
        A designer like designKernel: never while the worker may design. */
    bool publishKernel (const double* midTaps, const double* sideTaps, int firLength, int delay, int mode);

    /** FNV-1a over the settings that shape a kernel: quality, natural flag, whole sample rate
        and each band's enabled, bypass, type, route, slope, freq, gain and q. */
    static std::uint64_t requestHash (const LinearRequest& request) noexcept;

    /** Audio thread, once per sample in order, in every mode so the history stays continuous.
        inputs as received from the host; audition signal and band of this sample;
        firActive = the processor's linearActive for this block. */
    FirSample convolveSample (double inputLeft, double inputRight, double auditionLeft, double auditionRight,
                              std::int32_t auditionBand, bool firActive) noexcept;

    /** What `length` calls of convolveSample in a row do (length at most FirRun::capacity),
        their results into places 0 … length − 1 of `results`: the block core's way, a run of
        samples at a time. input and audition hold [sample][left, right]; one audition band. */
    void convolveRun (const double (*input)[2], const double (*audition)[2], std::int32_t auditionBand, int length,
                      bool firActive, FirRun& results) noexcept;

    /** What length calls of convolveSample with firActive false do, for a run of samples whose
        results nobody hears: the input ring and the audition history are written a stretch at
        a time. dry and audition hold [sample][left, right]. */
    void feedHistory (const double (*dry)[2], const double (*audition)[2], std::int32_t auditionBand,
                      int length) noexcept;

    std::atomic<std::int32_t> reportedLatency { 0 };
    std::atomic<std::int32_t> builtMode { 0 };
    std::atomic<bool> designing { false };
    std::atomic<bool> workerRunning { false };  // false when the worker could not be started

    std::array<std::unique_ptr<KernelSlot>, 4> slots;

private:
    void kernelWorker();
    void resetConvolver() noexcept;
    bool stopPending() const noexcept { return stopRequested.load (std::memory_order_acquire); }

    // Designer side: claims a slot (free first, else the lowest ready one), or -1.
    int claimSlotForBuilding() noexcept;
    void publishSlot (int slotIndex, std::uint64_t hash, int mode) noexcept;
    void abandonSlot (int slotIndex) noexcept;

    // Designer side: makes sure the audio thread has, or will have, input spectra of exactly
    // as many blocks (and tail blocks) as this kernel reads, and the tail tracks when it has a
    // tail; frees the stores the audio thread has retired. Throws std::bad_alloc.
    void offerInputSpectra (const KernelSlot& slot);
    void freeRetiredInputSpectra() noexcept;
    void releaseInputSpectra() noexcept;  // prepare and destruction only
    void trimIdleSlots() noexcept;

    // Audio side.
    /** Writes n samples of the audition signal and band at historyPos, unless they and the
        whole history are quiet; true when written. */
    bool writeAudition (const double (*audition)[2], std::int32_t auditionBand, int n) noexcept;
    void finishBlock (bool firActive, std::int32_t delay) noexcept;
    void takeOfferedInputSpectra() noexcept;
    void transformBlock (std::int64_t blockNumber, bool late) noexcept;
    void transformTailBlock (std::int64_t tailBlockNumber, bool late) noexcept;
    TailTrack* tailTrackFor (int slotIndex) noexcept;
    bool tailGathered (int slotIndex) noexcept;
    void assignTailTracks (int gatherSlot) noexcept;
    void stopTailTracks() noexcept;
    void advanceTailSums() noexcept;
    void gatherTailPartitions (const KernelSlot& slot, PartitionSpectra& parts, std::int64_t newest) const noexcept;
    void finishTailPeriod() noexcept;
    void startTail (int slotIndex) noexcept;
    void primeIncomingSpectra (bool complete) noexcept;
    bool holdsKernelsInUse (const InputSpectrumStore& store) const noexcept;
    void promoteIncomingSpectra() noexcept;
    void retire (InputSpectrumStore*& store) noexcept;
    bool canRun (const KernelSlot& slot) const noexcept;
    void selectKernelSlot (std::int32_t requiredDelay) noexcept;
    void renderKernelBlock (int slotIndex, double (*output)[fir::blockSize], double (*tail)[fir::blockSize],
                            bool primeTail) noexcept;
    void renderPureDelay (const KernelSlot& slot, double (*output)[fir::blockSize]) noexcept;
    const double* inputSpectrum (int channel, std::int64_t blockNumber) const noexcept;
    void advancePartialSums() noexcept;
    /** The first position p with rate·p / span ≥ count: where a schedule of `rate` items per
        `span` samples reaches `count` items. */
    static int firstPositionReaching (int count, int rate, int span) noexcept { return (count * span + rate - 1) / rate; }
    /** Partitions first … headCount − 1 of the slot against the blocks newest − i. */
    void gatherHeadPartitions (const KernelSlot& slot, PartitionSpectra& parts, int first, std::int64_t newest) const noexcept;
    void restartPartialSums() noexcept;
    void stopPartialSums() noexcept;
    bool waitingSumsCompleteFor (int slotIndex) noexcept;
    int sweepReadySlots (std::int32_t requiredDelay) noexcept;
    bool makeRunnable (int slotIndex) noexcept;
    void startKernel (int slotIndex, bool crossfade) noexcept;
    void dropWaitingKernel (std::int32_t newState) noexcept;
    int completePartialFor (int slotIndex) const noexcept;
    void releaseSlot (int slotIndex, std::int32_t newState) noexcept;

    RequestSource requestSource;
    std::thread worker;
    std::atomic<bool> stopRequested { true };
    std::uint64_t generation = 0;
    std::uint64_t lastHash = 0;

    // Input spectra on their way to the audio thread (release on offer, acquire on take), and
    // every store allocated and not yet freed; the list and offeredPositions are the designer's.
    std::atomic<InputSpectrumStore*> offeredSpectra { nullptr };
    std::vector<std::unique_ptr<InputSpectrumStore>> spectrumStores;
    int offeredPositions = 0;
    int offeredTailPositions = 0;
    // The tail tracks, allocated with the first kernel that has a tail and kept until prepare.
    std::atomic<TailTracks*> offeredTailTracks { nullptr };
    std::unique_ptr<TailTracks> tailTrackStorage;

    // Convolver state, owned by the audio thread (reset by prepare while no audio runs).
    // Input left and right as plain samples, block-aligned: the dry delay and the source of
    // input spectra made late. Audition left, right and band index beside it, for the delay only.
    std::vector<double> inputRing;                    // [channel][sample], 2 × inputRingLength
    std::vector<double> history;                      // [channel][sample], 3 × historyLength
    InputSpectrumStore* spectra = nullptr;            // the one the kernels read; null before the first
    InputSpectrumStore* incoming = nullptr;           // taken from the designer, being filled
    std::int64_t collectingBlock = 0;                 // number of the block being collected
    std::int32_t ringBase = 0;                        // its first sample in inputRing
    TailTracks* tails = nullptr;
    TailTrack* currentTail = nullptr;                 // the tracks of the current and previous kernel
    TailTrack* previousTail = nullptr;
    alignas (32) double accumulator[2][fir::spectrumDoubles] {};       // mid, side sums of one block
    alignas (32) double primeAccumulator[2][fir::spectrumDoubles] {};  // the same for the block before
    alignas (32) double transformRe[fir::fftSize] {};  // one block transform, split
    alignas (32) double transformIm[fir::fftSize] {};
    double blockOutput[2][fir::blockSize] {};
    double fadeOutput[2][fir::blockSize] {};
    double overlap[2][fir::blockSize] {};
    double fadeOverlap[2][fir::blockSize] {};
    // Partitions 1 … P−1 of the next boundary's sums depend only on past input, so they are
    // accumulated a few per sample during the block (tracks: current, previous and waiting
    // kernel) and the boundary adds only partition 0: the per-call cost stays even. A kernel
    // waiting to start also sums its overlap (all partitions against the blocks one further
    // back), so it starts at the next boundary with no more work than a running one.
    static constexpr int currentTrack = 0, previousTrack = 1, waitingTrack = 2;
    // The sums are spread over the block four bins at a time, through all partitions at once;
    // the done counts are in those steps (fir::spectrumChunks make a whole spectrum).
    alignas (32) double partialSums[3][2][fir::spectrumDoubles] {};
    alignas (32) double waitingPrimeSums[2][fir::spectrumDoubles] {};
    PartitionSpectra partialParts[3];
    PartitionSpectra waitingPrimeParts;
    std::int32_t partialSlot[3] { -1, -1, -1 };
    std::int32_t partialDone[3] { 0, 0, 0 };
    std::int32_t waitingPrimeDone = 0;
    std::int32_t waitingSlot = -1;  // taken from its slot, starts once its sums are complete
    std::int32_t blockPos = 0;
    std::int32_t historyPos = 0;
    // Samples at the history's end written with no audition (0, 0 and band −1), up to its
    // length: once the whole history holds nothing else, quiet stretches need not be written.
    std::int32_t quietHistory = fir::historyLength;
    std::int32_t currentSlot = -1;
    std::int32_t previousSlot = -1;
    std::int32_t crossfadePos = 0;
    bool overlapPrimed = false;
    // Block positions before which no partial or tail sum is due (0: look at the next sample).
    std::int32_t partialsIdleUntil = 0;
    std::int32_t tailsIdleUntil = 0;
};
} // namespace qiv
