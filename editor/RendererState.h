#pragma once

#include <juce_graphics/juce_graphics.h>

/** The software renderer's current state (transform, clip, fill, target image), which the
    framework keeps behind a protected member, for the editor's own exact fills and replays. */
namespace rendererstate
{
using State = juce::RenderingHelpers::SoftwareRendererSavedState;
using Regions = juce::RenderingHelpers::ClipRegions<State>;

struct StateAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    /** The state of a software renderer; nullptr for any other context. */
    static State* of (juce::LowLevelGraphicsContext& context)
    {
        auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&context);
        if (renderer == nullptr)
            return nullptr;
        auto stackMember = &StateAccess::stack;
        return &*(renderer->*stackMember);
    }
};
} // namespace rendererstate
