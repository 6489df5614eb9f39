#pragma once

#include "RecordedPaint.h"

#include <functional>
#include <vector>

class Editor;

/** The band panel's cards as the editor's paint draws them over the display (cards, texts and
    the live-gain bar, not the controls on them), kept as a RecordedPaint while frames move only
    the analyser traces behind them. A frame that changes anything the display or the panel is
    drawn from, or any paint not of such a frame, draws them directly and drops the recording.
    Only at a scale of 1, where the cards fall on whole pixels. */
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
    RecordedPaint recording;
    std::vector<float> key, keyNow; // what the recorded cards were drawn from
    bool recorded = false; // for key
    bool reused = false;
};
