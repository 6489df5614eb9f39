#pragma once

// What the host tests share: loading the built module as a host would, setting its
// parameters by their display names, and measuring a steady sine.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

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

/** Amplitude of a sine at freqHz in samples [from, end), by a least-squares fit of sine and cosine. */
inline double sineAmplitude (const std::vector<double>& samples, size_t from, double freqHz, double fs)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = from; i < samples.size(); ++i)
    {
        const double w = 2.0 * pi * freqHz * (double) i / fs;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += samples[i] * s;
        yc += samples[i] * c;
    }
    const double det = ss * cc - sc * sc;
    return std::hypot ((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det);
}

/** Gain in dB of a sine at probeHz on output channel 0 after `seconds` of it, fitted over the
    last tenth of a second. With sideSignal the right input is the inverted left. */
template <typename Sample>
double sineGainDb (juce::AudioPluginInstance& plugin, double fs, double probeHz, bool sideSignal, double seconds = 0.5)
{
    const int block = 480, total = (int) (fs * seconds);
    const double amplitude = 0.25;
    juce::AudioBuffer<Sample> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<double> out;
    for (int start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double x = amplitude * std::sin (2.0 * pi * probeHz * (start + i) / fs);
            buffer.setSample (0, i, (Sample) x);
            buffer.setSample (1, i, (Sample) (sideSignal ? -x : x));
        }
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back ((double) buffer.getSample (0, i));
    }
    return 20.0 * std::log10 (sineAmplitude (out, out.size() - (size_t) (fs / 10), probeHz, fs) / amplitude);
}
} // namespace hostSupport
