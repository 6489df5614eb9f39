// The built VST3 module in a real host, in its natural- and linear-phase modes: the latency the
// host is told, when it is told, and what the FIR path does to real audio.
#include "HostSupport.h"

#include <juce_events/juce_events.h>

namespace
{
using namespace hostSupport;
constexpr double fs = 48000.0;
constexpr int blockSize = 512;

/** Hosts hand parameter changes to the processor with the audio: one silent block delivers them. */
void deliverParameters (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> silence (2, blockSize);
    silence.clear();
    juce::MidiBuffer midi;
    plugin.processBlock (silence, midi);
}

struct Mode
{
    const char* what;
    float phase, linear, quality; // normalised parameter values
    int latency;
};

const Mode modes[] = {
    { "zero latency", 0.0f, 0.0f, 0.5f, 0 },
    { "natural phase", 1.0f, 0.0f, 0.5f, 256 },
    { "natural phase, Ultra", 1.0f, 0.0f, 1.0f, 256 },
    { "linear phase, Standard", 0.0f, 1.0f, 0.0f, 2304 },
    { "linear phase, High", 0.0f, 1.0f, 0.5f, 8448 },
    { "linear phase, Ultra", 0.0f, 1.0f, 1.0f, 33024 },
    { "linear wins over natural", 1.0f, 1.0f, 0.0f, 2304 },
};

void selectMode (juce::AudioPluginInstance& plugin, const Mode& mode)
{
    setNormalised (plugin, "Phase", mode.phase);
    setNormalised (plugin, "Linear Phase", mode.linear);
    setNormalised (plugin, "Linear Phase quality", mode.quality);
}

/** The host learns of a new latency through a restart request on its message thread: runs
    that thread until the host reports the mode's latency, for at most ten seconds (a loaded
    machine can take a while; a latency that never comes fails the test that reads it). */
void letHostHearOfLatency (juce::AudioPluginInstance& plugin, int expected)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    do
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    while (plugin.getLatencySamples() != expected && juce::Time::getMillisecondCounter() < deadline);
}

/** Prepares the plug-in in a mode, so that its first kernel is designed at once. */
void prepareInMode (juce::AudioPluginInstance& plugin, const Mode& mode)
{
    plugin.prepareToPlay (fs, blockSize);
    selectMode (plugin, mode);
    deliverParameters (plugin);
    plugin.releaseResources();
    plugin.prepareToPlay (fs, blockSize);
    letHostHearOfLatency (plugin, mode.latency);
}

/** Output channel 0 for a unit impulse on both inputs at sample 0. */
std::vector<double> impulseResponse (juce::AudioPluginInstance& plugin, int length)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> out;
    for (int start = 0; start < length; start += blockSize)
    {
        buffer.clear();
        if (start == 0)
        {
            buffer.setSample (0, 0, 1.0f);
            buffer.setSample (1, 0, 1.0f);
        }
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

size_t peakIndex (const std::vector<double>& x)
{
    size_t best = 0;
    for (size_t i = 1; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}
} // namespace

TEST (VstHostPhaseModes, PreparationReportsEachModesLatency)
{
    auto plugin = loadQivEq (fs, blockSize);
    ASSERT_NE (plugin, nullptr);
    for (const auto& mode : modes)
    {
        prepareInMode (*plugin, mode);
        EXPECT_EQ (plugin->getLatencySamples(), mode.latency) << mode.what;
        plugin->releaseResources();
    }
}

TEST (VstHostPhaseModes, ASwitchIsReportedOnceItsKernelIsLive)
{
    auto plugin = loadQivEq (fs, blockSize);
    ASSERT_NE (plugin, nullptr);
    prepareInMode (*plugin, modes[0]);
    ASSERT_EQ (plugin->getLatencySamples(), 0);

    // The kernel is designed in the background; the host hears of the latency only after it.
    for (const auto* mode : { &modes[3], &modes[1], &modes[0] })
    {
        selectMode (*plugin, *mode);
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (plugin->getLatencySamples() != mode->latency && juce::Time::getMillisecondCounter() < deadline)
        {
            deliverParameters (*plugin);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
        ASSERT_EQ (plugin->getLatencySamples(), mode->latency) << mode->what;

        // Told of the latency, the host aligns the output by it: the new path must already carry
        // the audio, so an impulse sent now leaves exactly that many samples later.
        const auto response = impulseResponse (*plugin, mode->latency + 2 * blockSize);
        EXPECT_EQ (peakIndex (response), (size_t) mode->latency) << mode->what;
    }
    plugin->releaseResources();
}

TEST (VstHostPhaseModes, ImpulseLeavesAtTheLatencyWithAndWithoutBypass)
{
    auto plugin = loadQivEq (fs, blockSize);
    ASSERT_NE (plugin, nullptr);
    for (const auto& mode : { modes[1], modes[3], modes[4] })
    {
        prepareInMode (*plugin, mode);
        for (float bypass : { 0.0f, 1.0f })
        {
            setNormalised (*plugin, "Global bypass", bypass);
            deliverParameters (*plugin);
            const auto response = impulseResponse (*plugin, mode.latency + 4 * blockSize);
            const auto peak = peakIndex (response);
            EXPECT_EQ ((int) peak, mode.latency) << mode.what << ", bypass " << bypass;
            EXPECT_NEAR (response[peak], 1.0, 1e-6) << mode.what << ", bypass " << bypass;
        }
        setNormalised (*plugin, "Global bypass", 0.0f);
        plugin->releaseResources();
    }
}

TEST (VstHostPhaseModes, BellMeasuresItsDesignedGainInTheFirModes)
{
    auto plugin = loadQivEq (fs, blockSize);
    ASSERT_NE (plugin, nullptr);
    setNormalised (*plugin, "Band 1 enabled", 1.0f);
    setNormalised (*plugin, "Band 1 Gain", 0.625f); // +6 dB at the default 1000 Hz, Q 1

    // Off the centre, a linear-phase kernel matches the recursive (digital) design.
    prepareInMode (*plugin, modes[0]);
    const double recursiveAt3k = sineGainDb<float> (*plugin, fs, 3000.0, false, 0.5);
    plugin->releaseResources();

    for (const auto& mode : { modes[1], modes[3], modes[4] })
    {
        prepareInMode (*plugin, mode);
        ASSERT_EQ (plugin->getLatencySamples(), mode.latency);
        EXPECT_NEAR (sineGainDb<float> (*plugin, fs, 1000.0, false, 1.2), 6.0, 0.02) << mode.what;
        if (mode.linear > 0.5f)
            EXPECT_NEAR (sineGainDb<float> (*plugin, fs, 3000.0, false, 1.2), recursiveAt3k, 0.02) << mode.what;
        plugin->releaseResources();
    }
}
