#include "Editor.h"

// Band rows and editor captions are drawn by the band panel painter; until then the
// panels show as empty cards that slide with the layout.

void Editor::paintBandList (juce::Graphics& g)
{
    lookAndFeel.drawPanel (g, bandListArea, 12.0f);
}

void Editor::paintBandEditor (juce::Graphics& g)
{
    lookAndFeel.drawPanel (g, bandEditorArea, 12.0f);
    lookAndFeel.drawPanel (g, dynamicsArea, 12.0f);
}
