#include "BandIcon.h"

BandIcon::BandIcon (bool showsAuditionGlyph)
    : juce::Button (showsAuditionGlyph ? "Audition selected band" : "Toggle band bypass"),
      auditionGlyph (showsAuditionGlyph)
{
}

void BandIcon::paintButton (juce::Graphics&, bool, bool)
{
    // The glyph faces are drawn by the icon painter; nothing yet.
}
