// The built VST3 module in a real host with its sidechain bus enabled: a dynamic Bell set through
// the host's parameters follows the block input, or the host sidechain in External mode.
#include "HostSupport.h"

#include <cmath>

namespace
{
using namespace hostSupport;
constexpr double fs = 48000.0;

double amplitudeForLevel (double levelDb) { return std::sqrt (2.0 * std::pow (10.0, levelDb / 10.0)); }

/** Gain in dB at 1 kHz on output channel 0 after a second of a 1 kHz tone on the main pair
    (amplitude main) and on the sidechain pair (amplitude side). */
double gainDb (juce::AudioPluginInstance& plugin, double main, double side)
{
    const int block = 480, total = (int) fs;
    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;
    std::vector<double> out;
    for (int start = 0; start < total; start += block)
    {
        for (int i = 0; i < block; ++i)
        {
            const double s = std::sin (2.0 * pi * 1000.0 * (start + i) / fs);
            buffer.setSample (0, i, (float) (main * s));
            buffer.setSample (1, i, (float) (main * s));
            buffer.setSample (2, i, (float) (side * s));
            buffer.setSample (3, i, (float) (side * s));
        }
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            out.push_back ((double) buffer.getSample (0, i));
    }
    return 20.0 * std::log10 (fitAmplitude (out, out.size() - (size_t) (fs / 10), out.size(), 1000.0, fs) / main);
}
} // namespace

TEST (VstHostDynamics, DynamicBellFollowsTheInputOrTheHostSidechain)
{
    auto plugin = loadQivEq (fs, 480, true);
    ASSERT_NE (plugin, nullptr) << "module not found or the host refused a stereo sidechain";
    plugin->prepareToPlay (fs, 480);

    // Band 1: 1 kHz and Q 1 by default; threshold −24 dB (−80 … 0), range −6 dB by default.
    setNormalised (*plugin, "Band 1 enabled", 1.0f);
    setNormalised (*plugin, "Band 1 dynamic", 1.0f);
    setNormalised (*plugin, "Band 1 Threshold", 0.7f);

    // Internal: the block input 6 dB over the threshold gives half the range, 12 dB over the full range.
    EXPECT_NEAR (gainDb (*plugin, amplitudeForLevel (-18.0), 0.0), -3.0, 0.12);
    EXPECT_NEAR (gainDb (*plugin, amplitudeForLevel (-6.0), 0.0), -6.0, 0.12);

    // External at 100 %: a quiet input is cut by a loud sidechain and left alone by a silent one.
    setNormalised (*plugin, "Sidechain mode", 1.0f);
    EXPECT_NEAR (gainDb (*plugin, amplitudeForLevel (-40.0), amplitudeForLevel (-6.0)), -6.0, 0.12);
    EXPECT_NEAR (gainDb (*plugin, amplitudeForLevel (-6.0), 0.0), 0.0, 0.12);
    plugin->releaseResources();
}
