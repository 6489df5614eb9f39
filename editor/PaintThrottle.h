#pragma once

/** Decides whether a frame tick may ask for a repaint, so that painting never takes all
    of the message thread's time. The window system paints on the message thread from
    timer messages; when one paint takes longer than the tick, the next tick's repaint is
    due before the previous paint ends and the thread goes from paint to paint without
    ever reading input. So a paint that took most of a tick (more than heavyPaintMs) must
    be followed by at least as much time without painting before the next repaint.
    Cheaper paints never hold a repaint back. Times in milliseconds of one monotonic clock. */
class PaintThrottle
{
public:
    /** A paint longer than this (three quarters of the 16 ms tick) asks for idle time after it. */
    static constexpr double heavyPaintMs = 12.0;

    void paintStarted (double nowMs) noexcept { startMs = nowMs; }

    void paintFinished (double nowMs) noexcept
    {
        lastPaintMs = nowMs - startMs;
        endMs = nowMs;
    }

    /** Whether a tick at nowMs may repaint. */
    bool mayRepaint (double nowMs) const noexcept
    {
        return lastPaintMs <= heavyPaintMs || nowMs - endMs >= lastPaintMs;
    }

    double lastPaintDurationMs() const noexcept { return lastPaintMs; }
    double lastPaintStartMs() const noexcept { return startMs; }

private:
    double startMs = 0.0, endMs = 0.0, lastPaintMs = 0.0;
};
