#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Colour of a band route: Stereo the accent, Mid violet, Side teal, each blended light → dark. */
juce::Colour routeColour (int route, float themeMix);

/** Sets colour and font, then draws the text into the area with an ellipsis on overflow. */
void drawTextInBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                    juce::Colour colour, juce::Justification justification, bool bold);

/** The display's status line; the first state that applies wins, in this order:
    global bypass, a held band audition, natural phase, linear phase. */
juce::String displayStatusText (bool globalBypass, bool auditioning, bool naturalActive, bool linearActive);

/** Frequency axis label: "20" … "500" below 1 kHz, then "1k" … "20k". */
juce::String frequencyAxisLabel (int hz);

/** Gain axis label: "-18", "0", "+6" … */
juce::String gainAxisLabel (int db);

/** The analyser badge: its display lift in dB and its peak spreading (width 0 … 2, held to that). */
juce::String analyserBadgeText (int liftDb, int widthSetting);
