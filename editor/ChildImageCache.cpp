#include "ChildImageCache.h"

void ChildImageCache::attachTo (std::initializer_list<juce::Component*> controls, const bool& mayReuse)
{
    for (auto* c : controls)
        c->setCachedComponentImage (new ChildImageCache (*c, mayReuse));
}

bool ChildImageCache::invalidateAll()
{
    valid = false;
    return true;
}

bool ChildImageCache::invalidate (const juce::Rectangle<int>&)
{
    valid = false;
    return true;
}

void ChildImageCache::paint (juce::Graphics& g)
{
    const auto bounds = owner.getLocalBounds();
    reused = false;
    if (! reuseAllowed || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f || bounds.isEmpty()
        || owner.getAlpha() < 1.0f)
    {
        valid = false;
        owner.paintEntireComponent (g, false);
        return;
    }

    if (image.getBounds() != bounds)
    {
        image = juce::Image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        valid = false;
    }
    if (! valid)
    {
        image.clear (bounds);
        juce::Graphics imageContext (image);
        owner.paintEntireComponent (imageContext, true);
        valid = true;
    }
    else
        reused = true;
    g.setColour (juce::Colours::black); // full opacity, whatever the parent drew with last
    g.drawImageAt (image, 0, 0);
}
