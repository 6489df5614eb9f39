#pragma once

#include <juce_graphics/juce_graphics.h>
#include <cstdint>
#include <functional>
#include <vector>

/** A paint kept as the pixels each of its drawing operations blends, to be blended again in the
    same order over whatever lies behind it now: the result is the very pixels that painting it
    again would give, at a fraction of the cost.

    The framework's software renderer draws every operation (a filled shape, a stroke, a glyph,
    an image, a transparency layer) by blending one premultiplied colour into each pixel it
    touches: d := s + d x (256 - alpha of s) / 256 per channel, rounded down. Drawn alone over
    transparent pixels, an operation leaves exactly its s in them. The recording draws the paint
    through a context that takes those pixels away after every operation; the replay blends them
    back one operation after the other with the framework's own arithmetic. What lies behind the
    paint may change in between (the analyser traces under the band panel) and the replay still
    gives what a direct paint would.

    A replay is only possible where the paint's pixels fall on the same device pixels: the
    destination must be the software renderer under a transform of whole-pixel translation, as
    the recording was. Message thread only. */
class RecordedPaint
{
public:
    /** Draws paint through a recording context covering area (in the paint's own coordinates)
        and keeps what it blended. The paint is drawn at device pixels offset from its own, as a
        paint of the whole window places it: shapes are rasterised after their coordinates are
        moved there in floating point, and a different offset can round an edge apart. Returns
        false, keeping nothing, when the paint did something a replay cannot repeat (replacing
        pixels instead of blending them). */
    bool record (juce::Rectangle<int> area, juce::Point<int> offset,
                 const std::function<void (juce::Graphics&)>& paint);

    /** Blends the kept pixels into g, clipped to its clip. Returns false, having drawn nothing,
        where a replay is not exact: another renderer, a transform other than a whole-pixel
        translation, a clip that is not made of rectangles, or nothing recorded. */
    bool replay (const juce::Graphics& g) const;

    /** Whether a replay into g's context, in its present state, can be exact. */
    static bool canReplayInto (const juce::Graphics& g);

    void clear() noexcept;
    bool isRecorded() const noexcept { return recorded; }

    /** Pixels a replay blends (for tests and benches). */
    size_t pixelCount() const noexcept;

private:
    /** Consecutive pixels of one operation in one row; one pixel when all of them are the same. */
    struct Run
    {
        int x, y, width;
        size_t first; // index of its pixels
        bool uniform;
    };

    friend class RecordingContext;
    void keepRow (int y, int x, const juce::PixelARGB* pixels, int width);
    void joinDisjointRuns();

    std::vector<Run> runs; // in the order the operations blended them
    std::vector<juce::PixelARGB> pixels;
    juce::Rectangle<int> runBounds; // around every run

    /** The pixels as bytes of an image layout of this many bytes a pixel (3 RGB, 4 ARGB), each
        byte with its pixel's inverted alpha: what a replay blends its runs of mixed colours
        with, made at the first replay into that layout. */
    void prepareMixedRuns (int bytesPerPixel) const;
    mutable std::vector<std::uint8_t> mixedBytes;
    mutable std::vector<std::uint16_t> mixedInverse;
    mutable int mixedLayoutBytes = 0;
    bool recorded = false;
};
