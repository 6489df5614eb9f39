#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws text exactly as juce::Graphics::drawText does (one line into an area, in the context's
    font), keeping the glyph layout of each text, font and area from paint to paint. Laying out
    costs more than drawing, and the framework's own layout cache (128 entries) is smaller than
    the texts of one editor paint, so on its own it never hits. Message thread only. */
void drawCachedText (const juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     juce::Justification justification, bool useEllipsesIfTooBig = true);
