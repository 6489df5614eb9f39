#pragma once

// Loading the plug-ins the hosted benchmark measures, through the framework's own VST3 and LV2
// hosting, and setting them up as a host would: parameters by normalised value, delivered with
// the audio.
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace hostBench
{
constexpr double sampleRate = 48000.0;

/** Module load and description of a VST3 bundle; empty when the bundle does not load. */
juce::PluginDescription describeVst3 (const juce::String& bundlePath);

/** A new instance of a described VST3 plug-in, not yet prepared. */
std::unique_ptr<juce::AudioPluginInstance> instantiateVst3 (const juce::PluginDescription& description, int blockSize);

/** The LV2 peer by its URI, or nullptr when it is not installed. */
std::unique_ptr<juce::AudioPluginInstance> loadLv2 (juce::LV2PluginFormat& format, const juce::String& uri, int blockSize);

/** A parameter of a hosted plug-in by the ID its own code gives it (for VST3: the string ID
    the module hashes into the number the host sees). Exits the program when it is missing. */
juce::AudioProcessorParameter& vst3Parameter (juce::AudioPluginInstance& plugin, const juce::String& id);
juce::AudioProcessorParameter& lv2Parameter (juce::AudioPluginInstance& plugin, const juce::String& symbol);

/** Sets a parameter from its plain value, converted by the plug-in's own text parsing. */
void setPlain (juce::AudioProcessorParameter& parameter, double plainValue);

/** Hands queued parameter changes to the processor with one block of silence. */
void deliverParameters (juce::AudioPluginInstance& plugin, int blockSize);

/** Runs the host's message loop, with silent blocks, until the plug-in reports the latency;
    false when it does not within the time given. */
bool waitForLatency (juce::AudioPluginInstance& plugin, int latency, int blockSize, int timeoutMs);
} // namespace hostBench
