#pragma once

// What the host tests share: loading the built module as a host would, setting its
// parameters by their display names, and measuring a steady sine.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "../SineThroughProcessor.h"

#include <cmath>
#include <vector>

namespace hostSupport
{
constexpr double pi = 3.141592653589793;

inline juce::PluginDescription describeQivEq()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QIV_PLUGIN_PATH);
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

/** A new instance of the built module; with a sidechain, its bus is enabled in stereo. */
inline std::unique_ptr<juce::AudioPluginInstance> loadQivEq (double rate, int block, bool withSidechain = false)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (describeQivEq(), rate, block, error);
    if (plugin == nullptr || ! withSidechain)
        return plugin;

    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    return plugin->setBusesLayout (layout) ? std::move (plugin) : nullptr;
}

inline void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
        {
            p->setValueNotifyingHost (value);
            return;
        }
    ADD_FAILURE() << "no parameter " << name;
}

using sinefit::fitAmplitude;
using sinetest::sineGainDb;
} // namespace hostSupport
