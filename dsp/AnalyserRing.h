#pragma once

#include <atomic>
#include <cstdint>

namespace qiv
{
/** One output sample as the editor's analyser sees it. */
struct AnalyserFrame
{
    float pre[2] {};   // block input
    float post[2] {};  // output as written
    float sc[2] {};    // selected band's detector signal
};

/** Single-producer single-consumer ring between the audio thread and the editor.
    Holds at most size - 1 frames; a frame that finds it full is dropped. */
struct AnalyserRing
{
    static constexpr std::uint32_t size = 8192;
    static constexpr std::uint32_t mask = size - 1;

    AnalyserFrame frames[size] {};
    alignas (64) std::atomic<std::uint32_t> writeIndex { 0 };
    alignas (64) std::atomic<std::uint32_t> readIndex { 0 };

    /** Audio thread: never waits. Returns false when the frame was dropped. */
    bool push (const AnalyserFrame& frame) noexcept
    {
        const auto w = writeIndex.load (std::memory_order_relaxed);
        const auto next = (w + 1) & mask;
        if (next == readIndex.load (std::memory_order_acquire))
            return false;
        frames[w] = frame;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    /** Consumer: hands every frame waiting when it starts to fn, oldest first, so one call
        takes at most size - 1 frames however fast the producer keeps pushing. Returns the count drained. */
    template <typename Fn>
    int drain (Fn&& fn) noexcept
    {
        int count = 0;
        auto r = readIndex.load (std::memory_order_relaxed);
        const auto w = writeIndex.load (std::memory_order_acquire);
        while (r != w)
        {
            fn (frames[r]);
            r = (r + 1) & mask;
            readIndex.store (r, std::memory_order_release);
            ++count;
        }
        return count;
    }
};
} // namespace qiv
