#pragma once

#include "RecordedPaint.h"

#include <functional>
#include <vector>

class Editor;

/** The band panel's cards as the editor's paint draws them over the display (cards and texts,
    not the live readouts nor the controls on them), kept as a RecordedPaint and replayed while
    nothing they are drawn from changed: the analyser traces behind them move on every frame,
    the live gains with the audio. They are recorded at the second paint that finds them
    unchanged, so a panel that changes from frame to frame (a band dragged) is drawn directly.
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
    std::vector<float> painted, now; // what the cards were last drawn from
    bool unchangedSincePaint = false;
    bool reused = false;
};
