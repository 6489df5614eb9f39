#pragma once

#include "ScanlineTable.h"

#include <juce_graphics/juce_graphics.h>
#include <array>

namespace fastfill
{
/** Shapes filled one over another, pixel for pixel as fillPath fills each in turn, drawn a row
    at a time through all of them.

    A long shape such as an analyser trace touches a few pixels of every row; filling several of
    them one after another reads each row of a large image from memory once per shape. Queued
    here, the shapes are filled row by row, every shape's part of a row while the row is in the
    cache; each pixel still receives the same blends in the same order, so the result is the
    same. A context the queue cannot take (another renderer or pixel format, a clip that is not
    one rectangle, a radial or image fill) has its shapes filled at once, after the queue. */
class LayeredFill
{
public:
    /** Queues path, to be filled with the context's current colour or gradient. */
    void fill (const juce::Graphics& g, const juce::Path& path);

    /** Queues Graphics::strokePath (path, type): the same outline, filled as fill fills it. */
    void stroke (const juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& type);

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
    std::array<Layer, maxLayers> layers;
    int used = 0;
    juce::Image image; // the queue's target, while it holds shapes
    juce::Rectangle<int> clip;
    juce::Path outline;

    template <class P>
    void drawRows (const juce::Image::BitmapData& data);
};
} // namespace fastfill
