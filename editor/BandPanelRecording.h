#pragma once

#include "KeptPaint.h"

#include <functional>
#include <vector>

class Editor;

/** The band panel's cards as the editor's paint draws them over the display (cards and texts,
    not the live readouts nor the controls on them), kept as a KeptPaint while nothing they are
    drawn from changed: the analyser traces behind them move on every frame, the live gains with
    the audio. Only at a scale of 1, where the cards fall on whole pixels. */
class BandPanelRecording
{
public:
    /** Draws the cards into g (the editor's context after its design scale, clipped to the
        panel's area panelClip, in design units) with paintCards, or replays them. */
    void paint (juce::Graphics& g, Editor& editor, juce::Rectangle<int> panelClip,
                const std::function<void (juce::Graphics&)>& paintCards);

    /** Whether the last paint replayed the recording. */
    bool lastPaintReused() const noexcept { return reused; }

private:
    KeptPaint kept;
    std::vector<float> key; // what the cards are drawn from
    bool reused = false;
};
