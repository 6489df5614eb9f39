#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Colour of a band route: Stereo the accent, Mid violet, Side teal, each blended light → dark. */
juce::Colour routeColour (int route, float themeMix);

/** Sets colour and font, then draws the text into the area with an ellipsis on overflow. */
void drawTextInBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                    juce::Colour colour, juce::Justification justification, bool bold);
