/*
 * Designs finite impulse response kernels on a background worker and hands them to the convolver
 * through a fixed set of slots, each claimed and published by atomic state changes. The worker
 * polls requestSource every 20 ms and hashes each request, designing a new kernel only when the
 * hash changes. publishKernel claims a slot, offers input spectrum stores sized for the kernel and
 * loads the kernel's transformed partitions, then marks the slot ready. Input spectrum stores are
 * offered through an atomic pointer and freed only once flagged retired. prepare stops the worker,
 * resets all state, can design once on the calling thread, and then starts a new worker.
 */
#include "LinearEngine.h"

#include "Fft.h"
#include "RealPairFft.h"
#include "SplitFft.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <utility>

namespace qiv
{
// The input ring is sized at two ring lengths and the history at three history lengths; each slot
// is allocated up front.
LinearEngine::LinearEngine (RequestSource source)
    : requestSource (std::move (source)),
      inputRing ((std::size_t) 2 * fir::inputRingLength),
      history ((std::size_t) 3 * fir::historyLength)
{
    for (auto& slot : slots)
        slot = std::make_unique<KernelSlot>();

    // Builds the transform's twiddle tables here rather than on the audio thread.
    std::complex<double> warmUp[4] {};
    fftInPlace (warmUp, 4);

    resetConvolver();
}

// The worker is stopped first because a running design can still reach the spectrum stores that
// releaseInputSpectra destroys.
LinearEngine::~LinearEngine()
{
    stopWorker();
    releaseInputSpectra();
}

// The old worker is joined before any state is reset, and the stop flag is cleared only
// afterwards; otherwise the new worker would exit at once.
void LinearEngine::prepare (const LinearRequest& request)
{
    stopWorker();
    stopRequested.exchange (false);

    releaseInputSpectra();
    resetConvolver();
    lastHash = 0;
    generation = 0;
    builtMode.exchange (0);
    reportedLatency.exchange (0);
    for (auto& slot : slots)
    {
        slot->state.exchange (slotFree);
        slot->releaseSpectra();
    }

    // An active request is designed here on the calling thread, before the worker starts, so no
    // other design can run at the same time.
    if (request.active)
        designKernel (request);

    worker = std::thread ([this] { kernelWorker(); });
    workerRunning.exchange (true);
}

// Safe to call with no thread running, because join is used only when the thread is joinable.
void LinearEngine::stopWorker()
{
    stopRequested.exchange (true);
    if (worker.joinable())
        worker.join();
    workerRunning.exchange (false);
}

void LinearEngine::kernelWorker()
{
    using namespace std::chrono;
    constexpr auto pollPeriod = milliseconds (20);
    constexpr auto sleepSlice = milliseconds (2);  // so a stop never waits a whole period

    while (! stopPending())
    {
        // A design runs only for an active request whose hash differs from the last one published,
        // so the same settings polled again build nothing.
        const LinearRequest request = requestSource();
        if (request.active && requestHash (request) != lastHash)
            designKernel (request);

        const auto wakeUp = steady_clock::now() + pollPeriod;
        while (! stopPending() && steady_clock::now() < wakeUp)
            std::this_thread::sleep_for (sleepSlice);
    }
}

// Each field is mixed as a whole 64-bit value with xor and then a multiply by the prime, in the
// manner of FNV-1a. Floats are mixed by their bit pattern, so 0.0f and -0.0f hash differently.
// Bands are mixed in order, so the same bands in a different order give a different hash.
std::uint64_t LinearEngine::requestHash (const LinearRequest& request) noexcept
{
    constexpr std::uint64_t prime = 0x100000001b3ull;
    std::uint64_t h = 0x14650fb0739d0383ull;
    const auto mix = [&h] (std::uint64_t v) { h = (h ^ v) * prime; };
    const auto mixSigned = [&mix] (std::int64_t v) { mix ((std::uint64_t) v); };
    const auto mixFloat = [&mix] (float v)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof bits);
        mix (bits);
    };

    mixSigned (request.quality);
    mix (request.natural ? 1u : 0u);
    // Truncation of an out-of-range or NaN rate would be undefined; such a rate hashes as 0.
    const double rate = request.sampleRate;
    // Only the whole part counts: 48000.7 and 48000.2 both mix as 48000. The bound sits just below
    // 2^64 (about 1.845e19), so the cast stays in range.
    mix (rate >= 0.0 && rate < 1.8e19 ? (std::uint64_t) rate : 0u);

    for (const auto& band : request.bands)
    {
        mix (band.enabled ? 1u : 0u);
        mix (band.bypass ? 1u : 0u);
        mixSigned (band.type);
        mixSigned (band.route);
        mixSigned (band.slope);
        mixFloat (band.freq);
        mixFloat (band.gain);
        mixFloat (band.q);
    }
    return h;
}

// Free slots are tried before ready ones, so a ready kernel is overwritten only when no slot is
// free. The compare-exchange makes each claim exclusive, and -1 means no slot was free or ready.
int LinearEngine::claimSlotForBuilding() noexcept
{
    for (const std::int32_t expectedState : { slotFree, slotReady })
        for (int i = 0; i < (int) slots.size(); ++i)
        {
            std::int32_t expected = expectedState;
            if (slots[(std::size_t) i]->state.compare_exchange_strong (expected, slotBuilding,
                                                                       std::memory_order_acq_rel))
                return i;
        }
    return -1;
}

// The generation and hash are written before the release store of slotReady, so a reader that
// acquires the ready state also sees them.
void LinearEngine::publishSlot (int slotIndex, std::uint64_t hash, int mode) noexcept
{
    auto& slot = *slots[(std::size_t) slotIndex];
    slot.generation = ++generation;
    lastHash = hash;
    slot.state.store (slotReady, std::memory_order_release);
    builtMode.exchange (mode);
    // Trimming claims the free slots for a moment, so the design counts as running until then.
    trimIdleSlots();
    designing.exchange (false);
}

// A slot left free keeps no spectra: only kernels that are ready or in use hold memory.
void LinearEngine::trimIdleSlots() noexcept
{
    for (auto& slot : slots)
    {
        std::int32_t expected = slotFree;
        // Moving the slot to slotBuilding keeps anyone else from claiming it while its spectra are
        // released.
        if (slot->state.compare_exchange_strong (expected, slotBuilding, std::memory_order_acq_rel))
        {
            slot->releaseSpectra();
            slot->state.store (slotFree, std::memory_order_release);
        }
    }
}

// Called from publishKernel's try block, so a bad_alloc here abandons the slot. Tail tracks are
// created once, for the first kernel that has tail partitions, and kept after that. A new store is
// made only when the head or tail position counts change.
void LinearEngine::offerInputSpectra (const KernelSlot& slot)
{
    freeRetiredInputSpectra();
    if (slot.tailCount > 0 && tailTrackStorage == nullptr)
    {
        tailTrackStorage = std::make_unique<TailTracks>();
        offeredTailTracks.store (tailTrackStorage.get(), std::memory_order_release);
    }

    const int positions = fir::spectrumPositionsFor (slot.headCount);
    const int tailPositions = fir::tailPositionsFor (slot.tailCount);
    if (positions == offeredPositions && tailPositions == offeredTailPositions)
        return;  // the newest store offered is never retired, so it is there or on its way

    // Reserving first means a failed allocation throws before anything changes, and the push_back
    // that follows cannot reallocate.
    spectrumStores.reserve (spectrumStores.size() + 1);
    spectrumStores.push_back (std::make_unique<InputSpectrumStore> (positions, tailPositions));
    offeredPositions = positions;
    offeredTailPositions = tailPositions;
    // An offer the audio thread has not taken yet was never seen by it: free it next time.
    if (auto* unseen = offeredSpectra.exchange (spectrumStores.back().get(), std::memory_order_acq_rel))
        unseen->retired.store (true, std::memory_order_release);
}

void LinearEngine::freeRetiredInputSpectra() noexcept
{
    // Only stores flagged retired are destroyed; the one offered last has not been flagged.
    spectrumStores.erase (std::remove_if (spectrumStores.begin(), spectrumStores.end(),
                                          [] (const auto& store) { return store->retired.load (std::memory_order_acquire); }),
                          spectrumStores.end());
}

// Both callers stop the worker first. The offered pointers are cleared before the storage they
// point into is destroyed.
void LinearEngine::releaseInputSpectra() noexcept
{
    offeredSpectra.store (nullptr);
    spectra = nullptr;
    incoming = nullptr;
    spectrumStores.clear();
    offeredPositions = 0;
    offeredTailPositions = 0;
    offeredTailTracks.store (nullptr);
    tails = nullptr;
    tailTrackStorage.reset();
}

void LinearEngine::abandonSlot (int slotIndex) noexcept
{
    slots[(std::size_t) slotIndex]->state.store (slotFree, std::memory_order_release);
    designing.exchange (false);
}

// Lengths from 1 up to maxPartitions × blockSize are accepted. A length out of range, no claimable
// slot or a failed allocation returns false, and a failed allocation also frees the slot again.
// lastHash is passed through unchanged.
bool LinearEngine::publishKernel (const double* midTaps, const double* sideTaps, int firLength, int delay, int mode)
{
    if (firLength < 1 || firLength > fir::maxPartitions * fir::blockSize)
        return false;
    const int slotIndex = claimSlotForBuilding();
    if (slotIndex < 0)
        return false;
    designing.exchange (true);

    auto& slot = *slots[(std::size_t) slotIndex];
    slot.shapeFor (firLength);
    slot.delay = delay;
    slot.pureDelay = false;
    try
    {
        offerInputSpectra (slot);
        slot.sizeSpectra();
        loadKernelPartitions (slot, midTaps, sideTaps, firLength);
    }
    catch (const std::bad_alloc&)
    {
        abandonSlot (slotIndex);
        return false;
    }

    publishSlot (slotIndex, lastHash, mode);
    return true;
}

// Buffers are sized for the largest transform, the tail one, and are cleared before every
// partition because the transform works in place. Taps at or past n load as zero: with n =
// headCount × blockSize + 100, the first tail partition gets 100 taps and the rest is zero.
void loadKernelPartitions (KernelSlot& slot, const double* midTaps, const double* sideTaps, int n)
{
    // Each pass through a transform of its own, kept as the convolver keeps its input spectra:
    // equal taps give equal spectra, bit for bit.
    std::vector<double> re ((std::size_t) fir::tailFftSize), im (re.size()), unused ((std::size_t) fir::tailSpectrumDoubles);
    const auto load = [&] (const double* taps, int first, int count, int log2n, int stride, double* spectrum)
    {
        std::fill (re.begin(), re.end(), 0.0);
        std::fill (im.begin(), im.end(), 0.0);
        for (int i = 0; i < count && first + i < n; ++i)
            re[(std::size_t) i] = taps[first + i];
        splitFftForwardReversed (re.data(), im.data(), log2n);
        splitRealPair (re.data(), im.data(), log2n, stride, spectrum, unused.data());
    };
    // Compared with ==, so 0.0 and -0.0 count as equal and any NaN does not. Both passes below
    // still load their spectra either way.
    slot.sharedSpectra = std::equal (midTaps, midTaps + n, sideTaps);
    for (int pass = 0; pass < 2; ++pass)
    {
        const double* taps = pass == 0 ? midTaps : sideTaps;
        for (int p = 0; p < slot.headCount; ++p)
            load (taps, p * fir::blockSize, fir::blockSize, fir::fftLog2, fir::splitStride, slot.partition (pass, p));

        // Tail partitions: 2048 taps each, zero-padded to 4096 for overlap-save.
        const int tailStart = slot.headCount * fir::blockSize;
        for (int p = 0; p < slot.tailCount; ++p)
            load (taps, tailStart + p * fir::tailBlock, fir::tailBlock, fir::tailFftLog2, fir::tailSplitStride,
                  slot.tailPartition (pass, p));
    }
}
} // namespace qiv
