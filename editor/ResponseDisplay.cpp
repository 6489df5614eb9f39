#include "DisplayPaint.h"
#include "Editor.h"

juce::Colour routeColour (int route, float themeMix)
{
    if (route == 1)
        return juce::Colour (0xFFAE67F4).interpolatedWith (juce::Colour (0xFFC58AFF), themeMix);
    if (route == 2)
        return juce::Colour (0xFF00A8BF).interpolatedWith (juce::Colour (0xFF43D7E4), themeMix);
    return qiv::ui::PremiumLook::palette (themeMix).accent;
}

void drawTextInBox (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float fontHeight,
                    juce::Colour colour, juce::Justification justification, bool bold)
{
    g.setColour (colour);
    g.setFont (juce::Font (fontHeight, bold ? juce::Font::bold : juce::Font::plain));
    g.drawText (text, area, justification, true);
}

void Editor::paintDisplay (juce::Graphics& g)
{
    // The grid, curves, nodes and readout are drawn by the response display painter;
    // until then the plot shows as an empty card.
    lookAndFeel.drawPanel (g, plotArea, 10.0f);
    paintAnalyserTraces (g);
}

void Editor::paintAnalyserTraces (juce::Graphics&) {}

