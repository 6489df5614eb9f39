/*
 * Gives each attached control its own recording: paint draws the control directly when reuse is
 * off or its bounds are empty, and otherwise hands the drawing to KeptPaint, keyed by the theme
 * blend. Any invalidation forgets the recording.
 */
#include "ChildImageCache.h"

void ChildImageCache::attachTo (std::initializer_list<juce::Component*> controls, const bool& mayReuse,
                                const float& lookKey)
{
    for (auto* c : controls)
        c->setCachedComponentImage (new ChildImageCache (*c, mayReuse, lookKey));
}

bool ChildImageCache::invalidateAll()
{
    kept.forget();
    return true;
}

bool ChildImageCache::invalidate (const juce::Rectangle<int>&)
{
    return invalidateAll();
}

void ChildImageCache::paint (juce::Graphics& g)
{
    // Cleared first, so the direct-draw path reports no reuse.
    reused = false;
    const auto bounds = owner.getLocalBounds();
    auto draw = [this] (juce::Graphics& cg) { owner.paintEntireComponent (cg, false); };
    if (! reuseAllowed || bounds.isEmpty())
    {
        draw (g);
        return;
    }
    // Rebuilt on each paint from the live theme blend.
    key.assign (1, look);
    // Drawn where a paint of the whole window draws it.
    kept.paint (g, key, bounds, owner.getTopLevelComponent()->getLocalPoint (&owner, juce::Point<int>()), draw);
    reused = kept.lastPaintReused();
}
