// The built VST3 module in a real host: bands set through the host's parameters shape steady
// sines exactly as designed, in single and double precision.
#include "HostSupport.h"

namespace
{
using namespace hostSupport;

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
