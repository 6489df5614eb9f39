/*
 * Replays a RecordedPaint while the paint's key, area and offset stay the same. The first paint
 * after any change draws directly, and the next unchanged paint records and replays it. A paint
 * that cannot be recorded or replayed falls back to drawing directly.
 */
#include "KeptPaint.h"

void KeptPaint::forget() noexcept
{
    recording.clear();
    unchangedSincePaint = recordingTried = false;
}

void KeptPaint::paint (juce::Graphics& g, const std::vector<float>& key, juce::Rectangle<int> area,
                       juce::Point<int> offset, const std::function<void (juce::Graphics&)>& draw)
{
    reused = false;
    if (! RecordedPaint::canReplayInto (g))
    {
        draw (g);
        return;
    }
    // Any change drops the recording and clears both flags, so the new inputs must hold for one
    // more paint before being recorded.
    if (key != paintedKey || area != paintedArea || offset != paintedOffset)
    {
        forget();
        paintedKey = key;
        paintedArea = area;
        paintedOffset = offset;
    }
    if (! recordingTried && unchangedSincePaint)
    {
        recordingTried = true; // a paint a recording cannot hold is drawn directly until it changes
        recording.record (area, offset, [&] (juce::Graphics& rg)
        {
            rg.reduceClipRegion (area);
            draw (rg);
        });
    }
    // replay can fail, for instance after a recording that could not be made; the paint is then
    // drawn directly.
    reused = recording.replay (g);
    if (! reused)
        draw (g);
    unchangedSincePaint = true;
}
