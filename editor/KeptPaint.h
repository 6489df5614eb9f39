#pragma once

#include "RecordedPaint.h"

#include <functional>
#include <vector>

/** A paint replayed from a RecordedPaint while what it is drawn from stays the same.

    It is recorded at the second paint that finds its inputs unchanged, so a paint that changes
    from frame to frame (a panel sliding, a theme fading) is drawn directly rather than recorded
    every time; and where a recording cannot be replayed exactly it is drawn directly as well. */
class KeptPaint
{
public:
    /** Draws draw into g, or replays what it drew. key holds every value the paint depends on
        besides its place; area is the part of the paint's own coordinates it covers and may
        draw in (its clip); offset is where a paint of the whole window puts it in device pixels. */
    void paint (juce::Graphics& g, const std::vector<float>& key, juce::Rectangle<int> area, juce::Point<int> offset,
                const std::function<void (juce::Graphics&)>& draw);

    /** Drops the recording: what it shows has changed. */
    void forget() noexcept;

    /** Whether the last paint replayed the recording. */
    bool lastPaintReused() const noexcept { return reused; }

private:
    RecordedPaint recording;
    std::vector<float> paintedKey;
    juce::Rectangle<int> paintedArea;
    juce::Point<int> paintedOffset;
    bool unchangedSincePaint = false, recordingTried = false, reused = false;
};
