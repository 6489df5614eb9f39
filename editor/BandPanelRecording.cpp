#include "BandPanelRecording.h"
#include "Editor.h"

namespace
{
/** Every value the panel's cards are drawn from: the layout, the theme, the selection and the
    bands' settings. */
void appendCardInputs (const Editor& e, std::vector<float>& out)
{
    for (const auto& area : { e.bandListArea, e.bandEditorArea, e.dynamicsArea })
        for (float v : { area.getX(), area.getY(), area.getWidth(), area.getHeight() })
            out.push_back (v);
    for (float v : { e.lookAndFeel.themeMix, e.uiScale, e.contentHeight, (float) e.getWidth(), (float) e.getHeight(),
                     (float) e.selectedBand, (float) e.bandListScroll, e.bandPanelOpen ? 1.0f : 0.0f })
        out.push_back (v);
    for (int b = 0; b < qiv::numBands; ++b)
        for (int k = 0; k < numBandParams; ++k)
            out.push_back (e.processor.rawBand (b, (BandParam) k));
}
} // namespace

void BandPanelRecording::paint (juce::Graphics& g, Editor& e, juce::Rectangle<int> panelClip,
                                const std::function<void (juce::Graphics&)>& paintCards)
{
    reused = false;
    if (! e.frameRepaints.controlsMayReplay || e.uiScale != 1.0f)
    {
        paintCards (g);
        return;
    }
    key.clear();
    appendCardInputs (e, key);
    // Recorded inside the panel's whole clip, as a whole paint draws it: the rasteriser clamps a
    // shape to the clip's edge, and a smaller one could round its last pixels apart.
    kept.paint (g, key, panelClip, e.getTopLevelComponent()->getLocalPoint (&e, juce::Point<int>()), paintCards);
    reused = kept.lastPaintReused();
}
