#include "FilterShapeButton.h"

FilterShapeButton::FilterShapeButton() : juce::Button ("Filter shape") {}

void FilterShapeButton::paintButton (juce::Graphics&, bool, bool)
{
    // The miniature curve is drawn by the icon painter; nothing yet.
}
