/*
 * Builds the host parameter list, whose host order is the order of the add calls: bypass and
 * phase, then thirteen parameters for each of 32 bands, then eight sidechain, character and
 * request globals, then one cut slope per band, then linear quality. That gives 2 + 32·13 + 8 + 32
 * + 1 = 459. The ids built here are the strings the processor's constructor and the state loader
 * look up, so renaming one detaches it from both.
 */
#include "ParameterLayout.h"

namespace
{
const juce::StringArray filterTypeNames { "Bell", "Low Shelf", "High Shelf", "Low Cut",
                                          "High Cut", "Notch", "Band Pass", "Tilt Shelf" };
const juce::StringArray routeNames { "Stereo", "Mid", "Side" };
const juce::StringArray slopeNames { "~8 dB/oct", "12 dB/oct", "~16 dB/oct",
                                     "24 dB/oct", "36 dB/oct", "Brickwall / 96 dB/oct" };

// Every parameter carries version hint 1 beside its string id.
juce::ParameterID pid (const juce::String& id) { return { id, 1 }; }

void addBool (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id, const juce::String& name)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (id), name, false));
}

void addChoice (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                const juce::String& name, const juce::StringArray& items, int defaultIndex)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id), name, items, defaultIndex));
}

// Interval 0 makes a range continuous, and a skew below 1 spends more of the normalised span on
// low values. For 20 to 20000 Hz with skew 0.25, normalised 0.5 maps to 20 + 19980·0.5^4 ≈ 1269
// Hz. The last argument turns symmetric skew off.
juce::NormalisableRange<float> range (float start, float end, float interval, float skew)
{
    return { start, end, interval, skew, false };
}
} // namespace

// The band index is zero-based while display names count from one: band 0 has the id "b0_freq" but
// the name "Band 1 Frequency".
juce::String bandParameterId (int band, const char* name)
{
    return "b" + juce::String (band) + "_" + name;
}

void addFloatParameter (juce::AudioProcessorValueTreeState::ParameterLayout& layout, const juce::String& id,
                        const juce::String& name, juce::NormalisableRange<float> floatRange, float defaultValue)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (id), name, floatRange, defaultValue));
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addBool (layout, "bypass", "Global bypass");
    // Index 1, Natural Phase, reads above 0.5 as a raw value, and together with linear_request it
    // decides the phase mode.
    addChoice (layout, "phase", "Phase", { "Zero Latency", "Natural Phase" }, 0);

    for (int i = 0; i < 32; ++i)
    {
        const auto prefix = "Band " + juce::String (i + 1) + " ";
        auto id = [i] (const char* name) { return bandParameterId (i, name); };

        addFloatParameter (layout, id ("freq"), prefix + "Frequency", range (20.0f, 20000.0f, 0.0f, 0.25f), 1000.0f);
        addFloatParameter (layout, id ("gain"), prefix + "Gain", range (-24.0f, 24.0f, 0.01f, 1.0f), 0.0f);
        addFloatParameter (layout, id ("q"), prefix + "Q", range (0.1f, 20.0f, 0.0f, 0.4f), 1.0f);
        addFloatParameter (layout, id ("threshold"), prefix + "Threshold", range (-80.0f, 0.0f, 0.1f, 1.0f), -24.0f);
        addFloatParameter (layout, id ("range"), prefix + "Range", range (-24.0f, 24.0f, 0.1f, 1.0f), -6.0f);
        addFloatParameter (layout, id ("attack"), prefix + "Attack", range (0.1f, 200.0f, 0.0f, 0.4f), 10.0f);
        addFloatParameter (layout, id ("release"), prefix + "Release", range (5.0f, 2000.0f, 0.0f, 0.4f), 100.0f);
        addBool (layout, id ("enabled"), prefix + "enabled");
        addBool (layout, id ("bypass"), prefix + "bypass");
        addBool (layout, id ("dynamic"), prefix + "dynamic");
        addBool (layout, id ("spectral"), prefix + "spectral");
        addChoice (layout, id ("type"), prefix + "Filter type", filterTypeNames, 0);
        addChoice (layout, id ("route"), prefix + "Routing", routeNames, 0);
    }

    addChoice (layout, "character", "Character", { "Clean", "Subtle", "Warm" }, 0);
    addBool (layout, "linear_request", "Linear Phase");
    addChoice (layout, "oversampling_request", "Oversampling (request / WIP)",
               { "Off / 1x", "Auto / WIP", "2x / WIP", "4x / WIP" }, 0);
    addChoice (layout, "sc_mode", "Sidechain mode", { "Internal", "Off", "External" }, 0);
    addChoice (layout, "sc_source", "Host sidechain channels", { "Host stereo", "Left", "Right", "Mid", "Side" }, 0);
    addChoice (layout, "sc_filter", "Sidechain filter", { "Off", "High Pass", "Low Pass", "Band Pass" }, 0);
    addFloatParameter (layout, "sc_frequency", "Sidechain filter frequency", range (20.0f, 20000.0f, 0.0f, 0.25f), 20.0f);
    addFloatParameter (layout, "sc_mix", "External sidechain blend", range (0.0f, 100.0f, 0.1f, 1.0f), 100.0f);

    // Slopes follow all the globals rather than sitting in each band's block, and moving them
    // would shift the host position of every parameter after them. Default index 1 is "12 dB/oct",
    // the same default the state loader fills into blobs that lack a slope.
    for (int i = 0; i < 32; ++i)
        addChoice (layout, bandParameterId (i, "slope"), "Band " + juce::String (i + 1) + " Cut slope", slopeNames, 1);

    // The processor casts this choice index, 0 to 2, to int and turns it into a FIR length and a
    // latency. The default, 1, is High.
    addChoice (layout, "linear_quality", "Linear Phase quality",
               { "Standard / 4097", "High / 16385", "Ultra / 65537" }, 1);
    return layout;
}
