#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Small rounded icon button on the selected band's readout bubble:
    a headphone glyph (audition) or a power glyph (band bypass). */
class BandIcon : public juce::Button
{
public:
    explicit BandIcon (bool showsAuditionGlyph);

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    const bool auditionGlyph;
};
