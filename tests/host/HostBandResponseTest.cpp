// The built VST3 module in a real host: bands set through the host's parameters shape steady
// sines exactly as designed, in single and double precision.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;

std::unique_ptr<juce::AudioPluginInstance> loadQivEq (double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, QIV_PLUGIN_PATH);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*found[0], rate, block, error);
}

void setNormalised (juce::AudioPluginInstance& plugin, const juce::String& name, float value)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (100) == name)
        {
            p->setValueNotifyingHost (value);
            return;
        }
    ADD_FAILURE() << "no parameter " << name;
}

/** Gain in dB of a sine at probeHz on output channel 0, fitted over the last tenth of a second. */
template <typename Sample>
double sineGainDb (juce::AudioPluginInstance& plugin, double fs, double probeHz, bool sideSignal)
{
    const int block = 480, total = (int) (fs / 2);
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
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t i = out.size() - (size_t) (fs / 10); i < out.size(); ++i)
    {
        const double w = 2.0 * pi * probeHz * (double) i / fs;
        const double s = std::sin (w), c = std::cos (w);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += out[i] * s;
        yc += out[i] * c;
    }
    const double det = ss * cc - sc * sc;
    return 20.0 * std::log10 (std::hypot ((ys * cc - yc * sc) / det, (yc * ss - ys * sc) / det) / amplitude);
}

template <typename Sample>
void checkBandsThroughTheHost (juce::AudioProcessor::ProcessingPrecision precision)
{
    for (double fs : { 48000.0, 96000.0 })
    {
        auto plugin = loadQivEq (fs, 480);
        ASSERT_NE (plugin, nullptr);
        if (precision == juce::AudioProcessor::doublePrecision && ! plugin->supportsDoublePrecisionProcessing())
            GTEST_SKIP() << "host offers no double precision";
        plugin->setProcessingPrecision (precision);
        plugin->prepareToPlay (fs, 480);

        // Band 1 sits at its default 1000 Hz and Q 1; gain spans -24 … +24 dB, so 0.625 is +6 dB.
        setNormalised (*plugin, "Band 1 enabled", 1.0f);
        setNormalised (*plugin, "Band 1 Gain", 0.625f);
        EXPECT_NEAR (sineGainDb<Sample> (*plugin, fs, 1000.0, false), 6.0, 0.01) << "Bell at " << fs;

        setNormalised (*plugin, "Band 1 Routing", 0.5f);  // Mid
        EXPECT_NEAR (sineGainDb<Sample> (*plugin, fs, 1000.0, false), 6.0, 0.01) << "Mid Bell, mid signal, " << fs;
        EXPECT_NEAR (sineGainDb<Sample> (*plugin, fs, 1000.0, true), 0.0, 0.01) << "Mid Bell, side signal, " << fs;

        setNormalised (*plugin, "Band 1 Routing", 0.0f);
        setNormalised (*plugin, "Band 1 Filter type", 4.0f / 7.0f);  // High Cut
        setNormalised (*plugin, "Band 1 Cut slope", 3.0f / 5.0f);    // 24 dB/oct: -3.0103 dB at the corner
        EXPECT_NEAR (sineGainDb<Sample> (*plugin, fs, 1000.0, false), -3.0103, 0.01) << "High Cut at " << fs;
        plugin->releaseResources();
    }
}
} // namespace

TEST (VstHostBands, BandsShapeSinglePrecisionAudioAsDesigned)
{
    checkBandsThroughTheHost<float> (juce::AudioProcessor::singlePrecision);
}

TEST (VstHostBands, BandsShapeDoublePrecisionAudioAsDesigned)
{
    checkBandsThroughTheHost<double> (juce::AudioProcessor::doublePrecision);
}
