#include "ChildImageCache.h"

void ChildImageCache::attachTo (std::initializer_list<juce::Component*> controls, const bool& mayReuse,
                                const float& lookKey)
{
    for (auto* c : controls)
        c->setCachedComponentImage (new ChildImageCache (*c, mayReuse, lookKey));
}

bool ChildImageCache::invalidateAll()
{
    recording.clear();
    unchangedSincePaint = false;
    return true;
}

bool ChildImageCache::invalidate (const juce::Rectangle<int>&)
{
    return invalidateAll();
}

void ChildImageCache::paint (juce::Graphics& g)
{
    reused = false;
    const auto bounds = owner.getLocalBounds();
    if (! reuseAllowed || bounds.isEmpty() || ! RecordedPaint::canReplayInto (g))
    {
        owner.paintEntireComponent (g, false);
        return;
    }

    // Drawn where a paint of the whole window draws it. A control moved or drawn in another
    // blend of the themes has changed as much as one that repainted itself.
    const auto offset = owner.getTopLevelComponent()->getLocalPoint (&owner, juce::Point<int>());
    if (bounds != paintedBounds || offset != paintedOffset || look != paintedLook)
    {
        invalidateAll();
        paintedBounds = bounds;
        paintedOffset = offset;
        paintedLook = look;
    }
    if (! recording.isRecorded() && unchangedSincePaint)
        recording.record (bounds, offset, [this] (juce::Graphics& rg) { owner.paintEntireComponent (rg, false); });
    reused = recording.replay (g);
    if (! reused)
        owner.paintEntireComponent (g, false);
    unchangedSincePaint = true;
}
