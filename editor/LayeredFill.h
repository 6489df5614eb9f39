#pragma once

#include "ScanlineTable.h"
#include "StrokeOutline.h"

#include <juce_graphics/juce_graphics.h>
#include <array>
#include <vector>

namespace fastfill
{
/** Shapes filled one over another, pixel for pixel as a paint of a whole area fills each in
    turn, drawn a row at a time through all of them, and only where the context's clip lets.

    A long shape such as an analyser trace touches a few pixels of every row; filling several of
    them one after another reads each row of a large image from memory once per shape. Queued
    here, the shapes are filled row by row, every shape's part of a row while the row is in the
    cache; each pixel still receives the same blends in the same order.

    Each shape is drawn as a paint clipped to its limit (design units, as given to
    Graphics::reduceClipRegion) draws it, in whatever part of the limit the context's clip (any
    list of rectangles) leaves: a few bands of a large area are painted exactly as the whole
    area paints them, with no seam where the bands end (the framework's fill clamps a shape's
    edges into the clip, which shifts the pixels at the clip's sides a level or two). A context
    the queue cannot take (another renderer or pixel format, a clip that is not made of
    rectangles, a radial or image fill) has its shapes filled at once by fillPath within the
    context's clip, after the queue. */
class LayeredFill
{
public:
    /** wholePixels: the shapes are rasterised as in a context at the origin and moved
        to the context's pixels by its whole pixels of translation, so that a window painting an
        area into an image of its own, with its own origin, gets the pixels a paint of the whole
        window at its origin gives (the same shape moved in floating point could round an edge
        1/256 pixel apart). Otherwise the shapes are rasterised as the context's own fills do. */
    explicit LayeredFill (bool wholePixels = false) : placedByWholePixels (wholePixels) {}

    /** Queues path, to be filled with the context's current colour or gradient within limit. */
    void fill (const juce::Graphics& g, const juce::Path& path, juce::Rectangle<int> limit);

    /** Queues Graphics::strokePath (path, type): the same outline, filled as fill fills it. */
    void stroke (const juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type,
                 juce::Rectangle<int> limit);

    /** Queues polygons, filled as fill fills polygons.toPath(). */
    void fill (const juce::Graphics& g, const LinePolygons& polygons, juce::Rectangle<int> limit);

    /** Queues the stroke of the open polyline through the n points (x[j], y[j]), as stroke
        queues it for the path through them; a mitred, butt-ended stroke without making the
        path or its outline as juce::Path. */
    void strokePolyline (const juce::Graphics& g, const float* x, const float* y, int n,
                         const juce::PathStrokeType& type, juce::Rectangle<int> limit);

    /** Draws every queued shape; call it before the context draws anything else. */
    void flush();

    ~LayeredFill() { jassert (used == 0); } // flushed before it goes

private:
    struct Layer
    {
        ScanlineTable table;
        bool gradient = false;
        juce::PixelARGB colour;
        juce::ColourGradient linear;
        juce::AffineTransform gradientTransform;
        juce::HeapBlock<juce::PixelARGB> lookup;
        int numColours = 0;
    };

    static constexpr int maxLayers = 12;
    const bool placedByWholePixels;
    std::array<Layer, maxLayers> layers;
    int used = 0;
    juce::Image image; // the queue's target, while it holds shapes
    juce::Point<int> shift;          // from the pixels the shapes are rasterised in to the image's
    juce::RectangleList<int> clip;   // the context's clip, in the pixels the shapes are rasterised in
    juce::Rectangle<int> wholeLimit; // the limit, in the same pixels
    juce::Path outline;
    LinePolygons outlinePolygons;
    StrokeOutline strokeOutline;
    std::vector<juce::Range<int>> rowSpans; // the clip's spans of one row

    /** fill for any shape: its bounds through a transform, its table, and its fill by the
        framework where the queue cannot take the context. */
    template <class Bounds, class Build, class FillAtOnce>
    void queue (const juce::Graphics& g, juce::Rectangle<int> limit, bool empty, Bounds boundsThrough, Build build,
                FillAtOnce fillAtOnce);

    template <class P>
    void drawRows (const juce::Image::BitmapData& data);
};
} // namespace fastfill
