/*
 * Wraps the framework's VST3 and LV2 hosting for the benchmarks: describe or load a plug-in, find
 * its parameters by the ID the host shows, set them from plain values, and push queued changes
 * into the processor by running silent blocks. A parameter lookup ends the program with exit code
 * 2 when the ID is absent, so callers get a reference back and never check for null. Changes made
 * with setPlain take effect only once deliverParameters or waitForLatency runs a block.
 */
#include "HostedPlugins.h"

#include <cstdio>
#include <cstdlib>

namespace hostBench
{
juce::PluginDescription describeVst3 (const juce::String& bundlePath)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, bundlePath);
    // Only the first description is kept; with none, the default description has an empty name,
    // which callers test to detect a bundle that failed to load.
    return found.isEmpty() ? juce::PluginDescription() : *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> instantiateVst3 (const juce::PluginDescription& description, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto plugin = format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    if (plugin == nullptr)
        std::fprintf (stderr, "cannot instantiate %s: %s\n", description.fileOrIdentifier.toRawUTF8(), error.toRawUTF8());
    return plugin;
}

std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::LV2PluginFormat& format, const juce::String& uri, int blockSize)
{
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, uri);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    // The error text is dropped here; a failed creation reaches the caller as nullptr, the same as
    // a URI that is not found.
    return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
}

namespace
{
[[noreturn]] void missing (const juce::AudioPluginInstance& plugin, const juce::String& id)
{
    std::fprintf (stderr, "%s has no parameter %s\n", plugin.getName().toRawUTF8(), id.toRawUTF8());
    std::exit (2);
}

juce::AudioProcessorParameter* byHostId (juce::AudioPluginInstance& plugin, const juce::String& hostId)
{
    // Linear scan where the first match wins; parameters that are not hosted ones are skipped.
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == hostId)
                return p;
    return nullptr;
}
} // namespace

juce::AudioProcessorParameter& vst3Parameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // The framework's VST3 client numbers a parameter by the hash of its string ID with the
    // top bit cleared; its VST3 host shows that number as the ID.
    const auto number = (juce::uint32) id.hashCode() & 0x7fffffffu;
    if (auto* p = byHostId (plugin, juce::String (number)))
        return *p;
    missing (plugin, id);
}

juce::AudioProcessorParameter& lv2Parameter (juce::AudioPluginInstance& plugin, const juce::String& symbol)
{
    // The framework's LV2 host names a control port's parameter "sym:" + the port's symbol.
    if (auto* p = byHostId (plugin, "sym:" + symbol))
        return *p;
    missing (plugin, symbol);
}

void setPlain (juce::AudioProcessorParameter& parameter, double plainValue)
{
    parameter.setValueNotifyingHost (parameter.getValueForText (juce::String (plainValue, 6)));
}

void deliverParameters (juce::AudioPluginInstance& plugin, int blockSize)
{
    // At least two channels, or more if the plug-in has more inputs or outputs, so a stereo
    // plug-in and a wider bus layout both get a buffer they can process.
    juce::AudioBuffer<float> silence (juce::jmax (2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
                                      blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
}

bool waitForLatency (juce::AudioPluginInstance& plugin, int latency, int blockSize, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (plugin.getLatencySamples() != latency)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        deliverParameters (plugin, blockSize);
        // Pumps the message thread for 5 ms so work posted there can run before the latency is
        // checked again.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}
} // namespace hostBench
