#pragma once

#include <juce_graphics/juce_graphics.h>
#include <memory>

/** Large fills of the editor, pixel for pixel as juce::Graphics draws them, at a fraction of
    the cost.

    The framework's software renderer blends a shape's long runs of one colour a pixel at a time.
    These functions take the same steps as Graphics::fillPath (the context's transform, clip and
    current fill, the same edge table, the same clipping of it and the same order of pixels) and
    only blend those runs many pixels at a time, with the same integer arithmetic per channel:
    the result is identical. Contexts other than the software renderer, and fills other than a
    solid colour or a linear gradient, go through Graphics::fillPath itself. */
namespace fastfill
{
/** Graphics::fillPath (path), with the context's current colour or gradient. */
void fillPath (const juce::Graphics& g, const juce::Path& path);

/** Graphics::fillRect (area) for a solid colour. */
void fillRect (const juce::Graphics& g, juce::Rectangle<float> area);

/** A shape filled many times over, whose edge table is kept from paint to paint.

    The table is the one a paint clipped to `limit` builds; a paint clipped to less takes the
    part of it inside its clip. Inside a smaller clip this is the shape as a paint of the whole
    limit draws it, which the framework's own fill matches but for the clip's last column of
    pixels (a level at most). */
class KeptShape
{
public:
    /** Fills path, which must be the one this was first filled with, in the context's current
        solid colour, clipped to limit (design units, as given to Graphics::reduceClipRegion)
        and to the context's clip. Returns false, having drawn nothing, where it cannot: another
        renderer, another fill or a clip that is not made of rectangles. */
    bool fill (const juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> limit);

private:
    std::unique_ptr<juce::EdgeTable> table;
    juce::AffineTransform tableTransform;
    juce::Rectangle<int> tableBounds;
};

/** Graphics::drawImageAt (image, 0, 0) for an opaque image (RGB) into a context of opaque
    pixels at a translation of whole pixels with its current colour opaque: there every pixel
    inside the clip is the image's, so its rows are copied, rectangle by rectangle of the clip,
    without the framework making an edge table of the clip first. Returns false, having drawn
    nothing, for any other context, image or clip. */
bool copyOpaqueImage (const juce::Graphics& g, const juce::Image& image);

/** Graphics::fillRoundedRectangle (area, cornerSize). */
void fillRoundedRectangle (const juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);
} // namespace fastfill
