#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One filter-type button of the band editor; its face is a miniature response of its type. */
class FilterShapeButton : public juce::Button
{
public:
    FilterShapeButton();

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

    int filterType = 0; // 0 Bell … 7 Tilt Shelf
};
