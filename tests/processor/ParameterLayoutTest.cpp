/*
 * Pins the parameter layout a host sees: the count and order of parameters, their ids, names,
 * real-unit defaults and version hints, the choice labels, and how floats snap to their step. Each
 * test builds a fresh Processor and reads parameters either by host index through getParameters or
 * by id through apvts.
 */
#include "processor/Processor.h"

#include <gtest/gtest.h>

namespace
{
// One expected host slot: the index into getParameters and the id, name and real-unit default that
// must sit there.
struct HostIndexCase
{
    int index;
    const char* id;
    const char* name;
    float defaultValue;
};

// Casts the host-indexed parameter to a ranged one so its range can convert values; a slot of
// another kind gives null, which the test asserts against.
juce::RangedAudioParameter* parameterAt (Processor& p, int index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (p.getParameters()[index]);
}
} // namespace

TEST (ParameterLayout, HostOrderIdsNamesAndDefaults)
{
    Processor p;
    // Adding, removing or reordering a parameter shifts host indices, so the total is fixed before
    // any slot is checked.
    ASSERT_EQ (p.getParameters().size(), 459);

    // Two globals take slots 0 and 1, then each band owns 13 consecutive slots from freq to route:
    // band 32 starts at 2 + 31 × 13 = 405, so its route is at 417. The slopes follow the globals:
    // band 1 at 426, band 32 at 426 + 31 = 457.
    const HostIndexCase cases[] = {
        { 0, "bypass", "Global bypass", 0.0f },
        { 1, "phase", "Phase", 0.0f },
        { 2, "b0_freq", "Band 1 Frequency", 1000.0f },
        { 3, "b0_gain", "Band 1 Gain", 0.0f },
        { 4, "b0_q", "Band 1 Q", 1.0f },
        { 5, "b0_threshold", "Band 1 Threshold", -24.0f },
        { 6, "b0_range", "Band 1 Range", -6.0f },
        { 7, "b0_attack", "Band 1 Attack", 10.0f },
        { 8, "b0_release", "Band 1 Release", 100.0f },
        { 9, "b0_enabled", "Band 1 enabled", 0.0f },
        { 12, "b0_spectral", "Band 1 spectral", 0.0f },
        { 13, "b0_type", "Band 1 Filter type", 0.0f },
        { 14, "b0_route", "Band 1 Routing", 0.0f },
        { 15, "b1_freq", "Band 2 Frequency", 1000.0f },
        { 417, "b31_route", "Band 32 Routing", 0.0f },
        { 418, "character", "Character", 0.0f },
        { 419, "linear_request", "Linear Phase", 0.0f },
        { 420, "oversampling_request", "Oversampling (request / WIP)", 0.0f },
        { 421, "sc_mode", "Sidechain mode", 0.0f },
        { 422, "sc_source", "Host sidechain channels", 0.0f },
        { 423, "sc_filter", "Sidechain filter", 0.0f },
        { 424, "sc_frequency", "Sidechain filter frequency", 20.0f },
        { 425, "sc_mix", "External sidechain blend", 100.0f },
        { 426, "b0_slope", "Band 1 Cut slope", 1.0f },
        { 457, "b31_slope", "Band 32 Cut slope", 1.0f },
        { 458, "linear_quality", "Linear Phase quality", 1.0f },
    };

    for (const auto& c : cases)
    {
        auto* param = parameterAt (p, c.index);
        ASSERT_NE (param, nullptr) << c.index;
        EXPECT_EQ (param->getParameterID(), c.id) << c.index;
        EXPECT_EQ (param->getName (100), c.name) << c.index;
        // getDefaultValue is normalised, so it goes back through the range before it is compared
        // with a real default such as 1000 Hz.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), c.defaultValue) << c.id;
        EXPECT_EQ (param->getVersionHint(), 1) << c.id;
    }
}

TEST (ParameterLayout, EveryBandParameterIsFoundUnderItsId)
{
    Processor p;
    for (int b = 0; b < 32; ++b)
        for (int k = 0; k < numBandParams; ++k)
        {
            // The processor's cached pointer must be the very atomic the tree returns for that id,
            // so code reading bandParams sees live values.
            EXPECT_NE (p.apvts.getParameter (bandParameterId (b, bandParamNames[k])), nullptr);
            EXPECT_EQ (p.bandParams[b][k], p.apvts.getRawParameterValue (bandParameterId (b, bandParamNames[k])));
        }
    for (int g = 0; g < numGlobalParams; ++g)
        EXPECT_NE (p.globalParams[g], nullptr) << globalParamIds[g];
    EXPECT_EQ (bandParameterId (31, "slope"), "b31_slope");
}

TEST (ParameterLayout, ChoicesHaveTheirLabels)
{
    Processor p;
    // A label's position is the stored choice value, so reordering labels changes what saved
    // states mean.
    auto items = [&p] (const char* id) { return dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter (id))->choices; };
    EXPECT_EQ (items ("b0_type"), juce::StringArray ({ "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut", "Notch", "Band Pass", "Tilt Shelf" }));
    EXPECT_EQ (items ("b5_route"), juce::StringArray ({ "Stereo", "Mid", "Side" }));
    EXPECT_EQ (items ("b31_slope"), juce::StringArray ({ "~8 dB/oct", "12 dB/oct", "~16 dB/oct", "24 dB/oct", "36 dB/oct", "Brickwall / 96 dB/oct" }));
    EXPECT_EQ (items ("phase"), juce::StringArray ({ "Zero Latency", "Natural Phase" }));
    EXPECT_EQ (items ("character"), juce::StringArray ({ "Clean", "Subtle", "Warm" }));
    EXPECT_EQ (items ("oversampling_request"), juce::StringArray ({ "Off / 1x", "Auto / WIP", "2x / WIP", "4x / WIP" }));
    EXPECT_EQ (items ("sc_mode"), juce::StringArray ({ "Internal", "Off", "External" }));
    EXPECT_EQ (items ("sc_source"), juce::StringArray ({ "Host stereo", "Left", "Right", "Mid", "Side" }));
    EXPECT_EQ (items ("sc_filter"), juce::StringArray ({ "Off", "High Pass", "Low Pass", "Band Pass" }));
    EXPECT_EQ (items ("linear_quality"), juce::StringArray ({ "Standard / 4097", "High / 16385", "Ultra / 65537" }));
}

TEST (ParameterLayout, FloatsSnapToTheirIntervalAndSkew)
{
    Processor p;
    struct Case { const char* id; float set; float expected; };
    const Case cases[] = {
        { "b0_gain", 1.234f, 1.23f },
        { "b3_threshold", -12.34f, -12.3f },
        { "b3_range", 7.77f, 7.8f },
        { "sc_mix", 33.33f, 33.3f },
        { "b0_freq", 1234.5f, 1234.5f },
        { "b0_q", 2.345f, 2.345f },
        { "b0_attack", 12.345f, 12.345f },
        { "b0_release", 345.67f, 345.67f },
        { "sc_frequency", 123.45f, 123.45f },
    };
    for (const auto& c : cases)
    {
        auto* param = p.apvts.getParameter (c.id);
        // Converting to normalised here and back through the range applies the interval: gain
        // 1.234 comes back as 1.23, while frequency, Q, attack, release and sidechain frequency
        // keep their digits.
        param->setValueNotifyingHost (param->convertTo0to1 (c.set));
        // Relative tolerance plus an absolute floor, since values pass through the normalised
        // scale: for 345.67 it allows about 0.07.
        EXPECT_NEAR (p.apvts.getRawParameterValue (c.id)->load(), c.expected, std::abs (c.expected) * 2e-4f + 1e-4f) << c.id;
    }

    // A skew of 0.25 over 20 … 20000 Hz puts 1000 Hz at ((1000 − 20)/19980)^0.25.
    EXPECT_NEAR (p.apvts.getParameter ("b0_freq")->getDefaultValue(), 0.4706f, 1e-4f);
}
