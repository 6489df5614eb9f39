#include "ChildImageCache.h"

void ChildImageCache::attachTo (std::initializer_list<juce::Component*> controls, const bool& mayReuse)
{
    for (auto* c : controls)
        c->setCachedComponentImage (new ChildImageCache (*c, mayReuse));
}

bool ChildImageCache::invalidateAll()
{
    recording.clear();
    return true;
}

bool ChildImageCache::invalidate (const juce::Rectangle<int>&)
{
    recording.clear();
    return true;
}

void ChildImageCache::paint (juce::Graphics& g)
{
    reused = false;
    const auto bounds = owner.getLocalBounds();
    if (reuseAllowed && ! bounds.isEmpty() && RecordedPaint::canReplayInto (g))
    {
        // Drawn where a paint of the whole window draws it.
        const auto offset = owner.getTopLevelComponent()->getLocalPoint (&owner, juce::Point<int>());
        if (! recording.isRecorded() || recordedBounds != bounds || recordedOffset != offset)
        {
            recordedBounds = bounds;
            recordedOffset = offset;
            recording.record (bounds, offset, [this] (juce::Graphics& rg) { owner.paintEntireComponent (rg, false); });
        }
        reused = recording.replay (g);
        if (reused)
            return;
    }
    else
        recording.clear();
    owner.paintEntireComponent (g, false);
}
