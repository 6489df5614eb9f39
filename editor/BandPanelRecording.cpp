#include "BandPanelRecording.h"
#include "Editor.h"

void BandPanelRecording::paint (juce::Graphics& g, Editor& e, juce::Rectangle<int> panelClip,
                                const std::function<void (juce::Graphics&)>& paintCards)
{
    reused = false;
    if (! e.frameRepaints.onlyTracesMoved || e.uiScale != 1.0f)
    {
        recording.clear();
        recorded = false;
        paintCards (g);
        return;
    }

    keyNow.clear();
    e.frameRepaints.appendDisplayState (keyNow);
    if (! recorded || keyNow != key)
    {
        recorded = true; // tried: a paint a recording cannot hold is drawn directly until it changes
        // Recorded inside the panel's whole clip, as a whole paint draws it: the rasteriser
        // clamps a shape to the clip's edge, and a smaller one could round its last pixels apart.
        const auto area = panelClip;
        const auto offset = e.getTopLevelComponent()->getLocalPoint (&e, juce::Point<int>());
        recording.record (area, offset, [&] (juce::Graphics& rg)
        {
            rg.reduceClipRegion (panelClip);
            paintCards (rg);
        });
        key.swap (keyNow);
    }
    reused = recording.replay (g);
    if (! reused)
        paintCards (g);
}
