// Loads the built VST3 module through the framework's own VST3 hosting, as a
// digital audio workstation would, and checks what such a host sees.
#include "HostSupport.h"
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
using Set = juce::AudioChannelSet;

juce::PluginDescription describePlugin() { return hostSupport::describeQivEq(); }

// EXPECT rather than ASSERT only records a failed load. Each caller still asserts on the result
// before using it.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (double rate = 48000.0, int block = 512)
{
    auto instance = hostSupport::loadQivEq (rate, block);
    EXPECT_NE (instance, nullptr);
    return instance;
}

// Builds a layout whose buses are listed in order: main first, then sidechain.
juce::AudioProcessor::BusesLayout layoutOf (std::vector<Set> inputs, std::vector<Set> outputs)
{
    juce::AudioProcessor::BusesLayout layout;
    for (auto& s : inputs) layout.inputBuses.add (s);
    for (auto& s : outputs) layout.outputBuses.add (s);
    return layout;
}

template <typename Sample>
void fillNoise (juce::AudioBuffer<Sample>& buffer, std::mt19937& rng)
{
    std::uniform_real_distribution<double> dist (-0.5, 0.5);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (Sample) dist (rng));
}

/** Runs noise through the plug-in in blocks of the given sizes; returns the largest
    difference between the main channels' input and output. */
template <typename Sample>
double passThroughError (juce::AudioPluginInstance& plugin, const std::vector<int>& blockSizes, int channels)
{
    // A fixed seed gives every call the same noise sequence, so a failure repeats.
    std::mt19937 rng (3);
    juce::MidiBuffer midi;
    double worst = 0.0;
    for (int size : blockSizes)
    {
        juce::AudioBuffer<Sample> buffer (channels, size);
        fillNoise (buffer, rng);
        // processBlock works in place, so the input is copied first for the comparison.
        const auto input = buffer;
        plugin.processBlock (buffer, midi);
        // Only the two main channels are compared. Sidechain channels 2 and 3, present when
        // channels is 4, are not checked.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < size; ++i)
                worst = std::max (worst, (double) std::abs (buffer.getSample (c, i) - input.getSample (c, i)));
    }
    return worst;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* p : plugin.getParameters())
        values.push_back (p->getValue());
    return values;
}
} // namespace

TEST (VstHost, DescriptionMatchesThePlugIn)
{
    const auto d = describePlugin();
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, "QIV EQ");
    EXPECT_EQ (d.manufacturerName, "TY_QIV");
    EXPECT_EQ (d.version, "0.8.1");
    EXPECT_EQ (d.category, "Fx");
    EXPECT_FALSE (d.isInstrument);
}

TEST (VstHost, ParametersInHostOrder)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    // The cases imply blocks of 13 parameters per band from index 2, so band 32's routing is at 2
    // + 31·13 + 12 = 417. The 32 cut slopes follow at 426–457, and quality is last at 458, giving
    // 459 in all.
    ASSERT_EQ (params.size(), 459);

    // Normalised defaults: skewed ranges put 1000 Hz at ((1000 − 20)/19980)^0.25, Q 1 at (0.9/19.9)^0.4.
    struct Case { int index; const char* name; float normalisedDefault; };
    // For example, 980/19980 ≈ 0.04905, and its fourth root gives the 0.47061 default for the
    // frequency.
    const Case cases[] = {
        { 0, "Global bypass", 0.0f },
        { 1, "Phase", 0.0f },
        { 2, "Band 1 Frequency", 0.47061f },
        { 3, "Band 1 Gain", 0.5f },
        { 4, "Band 1 Q", 0.28984f },
        { 5, "Band 1 Threshold", 0.7f },
        { 9, "Band 1 enabled", 0.0f },
        { 13, "Band 1 Filter type", 0.0f },
        { 14, "Band 1 Routing", 0.0f },
        { 417, "Band 32 Routing", 0.0f },
        { 418, "Character", 0.0f },
        { 419, "Linear Phase", 0.0f },
        { 424, "Sidechain filter frequency", 0.0f },
        { 425, "External sidechain blend", 1.0f },
        { 426, "Band 1 Cut slope", 0.2f },
        { 457, "Band 32 Cut slope", 0.2f },
        { 458, "Linear Phase quality", 0.5f },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (params[c.index]->getName (100), c.name) << c.index;
        EXPECT_NEAR (params[c.index]->getDefaultValue(), c.normalisedDefault, 1e-4f) << c.index;
        // A fresh instance must also hold its defaults as current values, not only report them.
        EXPECT_NEAR (params[c.index]->getValue(), c.normalisedDefault, 1e-4f) << c.index;
    }
    EXPECT_TRUE (params[0]->isAutomatable());
}

TEST (VstHost, BusesAndLayouts)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Two input buses, main and sidechain, feed one output bus.
    ASSERT_EQ (plugin->getBusCount (true), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Sidechain");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), Set::stereo());
    // The sidechain starts disabled, so a host that ignores it gets a plain stereo effect.
    EXPECT_FALSE (plugin->getBus (true, 1)->isEnabled());
    EXPECT_FALSE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    struct Case { juce::AudioProcessor::BusesLayout layout; bool accepted; const char* what; };
    // Accepted layouts pair a mono or stereo main input with an output of the same width, plus a
    // mono, stereo or disabled sidechain. A width change or three channels anywhere must be
    // refused.
    const Case cases[] = {
        { layoutOf ({ Set::stereo(), Set::stereo() }, { Set::stereo() }), true, "stereo with stereo sidechain" },
        { layoutOf ({ Set::stereo(), Set::mono() }, { Set::stereo() }), true, "stereo with mono sidechain" },
        { layoutOf ({ Set::mono(), Set::stereo() }, { Set::mono() }), true, "mono with stereo sidechain" },
        { layoutOf ({ Set::mono(), Set::disabled() }, { Set::mono() }), true, "mono, sidechain off" },
        { layoutOf ({ Set::stereo(), Set::disabled() }, { Set::stereo() }), true, "stereo, sidechain off" },
        { layoutOf ({ Set::stereo(), Set::disabled() }, { Set::mono() }), false, "stereo in, mono out" },
        { layoutOf ({ Set::createLCR(), Set::disabled() }, { Set::createLCR() }), false, "three channels" },
        { layoutOf ({ Set::stereo(), Set::createLCR() }, { Set::stereo() }), false, "three-channel sidechain" },
    };
    for (const auto& c : cases)
    {
        // An accepted layout must also read back exactly as requested.
        EXPECT_EQ (plugin->setBusesLayout (c.layout), c.accepted) << c.what;
        if (c.accepted)
            EXPECT_EQ (plugin->getBusesLayout(), c.layout) << c.what;
    }
}

TEST (VstHost, AudioPassesUnchangedWithNoBandEnabled)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // Odd sizes and single samples mixed with the prepared maximum of 4096. No size exceeds the
    // block size given to prepareToPlay.
    const std::vector<int> sizes { 1, 7, 64, 4096, 13, 512, 1, 333, 2048, 3 };

    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        plugin->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        plugin->prepareToPlay (rate, 4096);
        EXPECT_EQ (plugin->getLatencySamples(), 0);
        // With no band enabled the output must equal the input bit for bit, not just closely, at
        // every rate.
        EXPECT_EQ (passThroughError<float> (*plugin, sizes, 2), 0.0) << rate;
        plugin->releaseResources();

        // The double-precision pass runs only if supported. The expectation after the loop then
        // fails if it never ran.
        if (plugin->supportsDoublePrecisionProcessing())
        {
            plugin->setProcessingPrecision (juce::AudioProcessor::doublePrecision);
            plugin->prepareToPlay (rate, 4096);
            EXPECT_EQ (passThroughError<double> (*plugin, sizes, 2), 0.0) << rate;
            plugin->releaseResources();
        }
    }
    EXPECT_TRUE (plugin->supportsDoublePrecisionProcessing());
}

TEST (VstHost, SidechainAndMonoLayoutsProcess)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    // A stereo sidechain makes the buffer four channels wide.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf ({ Set::stereo(), Set::stereo() }, { Set::stereo() })));
    plugin->prepareToPlay (48000.0, 512);
    EXPECT_EQ (passThroughError<float> (*plugin, { 512, 100, 1 }, 4), 0.0);
    plugin->releaseResources();

    // A mono layout with the sidechain off takes a one-channel buffer.
    ASSERT_TRUE (plugin->setBusesLayout (layoutOf ({ Set::mono(), Set::disabled() }, { Set::mono() })));
    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> mono (1, 256);
    std::mt19937 rng (5);
    fillNoise (mono, rng);
    const auto input = mono;
    juce::MidiBuffer midi;
    plugin->processBlock (mono, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), input.getSample (0, i));
    plugin->releaseResources();
}

TEST (VstHost, StateMovesBetweenInstancesAndGarbageChangesNothing)
{
    auto first = loadPlugin();
    auto second = loadPlugin();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    auto& params = first->getParameters();
    std::mt19937 rng (11);
    // Random values in [0, 1] go to a spread of band and global parameters, covering both ends of
    // the parameter list.
    for (int i : { 2, 3, 9, 13, 200, 417, 418, 421, 424, 425, 440, 458 })
        params[i]->setValueNotifyingHost ((float) (rng() % 1000) / 999.0f);

    // A host delivers parameter changes to the processor with the audio.
    first->prepareToPlay (48000.0, 64);
    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    block.clear();
    // One silent block lets the processor take in the values that were set.
    first->processBlock (block, midi);
    first->releaseResources();

    const auto saved = stateOf (*first);
    second->setStateInformation (saved.getData(), (int) saved.getSize());
    // The restored instance must write back the same bytes it was given.
    EXPECT_EQ (stateOf (*second), saved);

    // The processor snaps what the host sent: a switch at 0.52 is on, a choice takes its nearest item.
    const auto restored = parameterValues (*second);
    // Index 9 is Band 1 enabled, so a switch must come back as exactly 1.0.
    EXPECT_EQ (restored[9], 1.0f);
    EXPECT_NE (restored[2], params[2]->getDefaultValue());

    const auto before = stateOf (*second);
    for (int n = 0; n < 50; ++n)
    {
        // Fifty random blobs of 1 to 4000 bytes, each handed over as state.
        juce::MemoryBlock garbage (1 + rng() % 4000);
        for (size_t k = 0; k < garbage.getSize(); ++k)
            static_cast<char*> (garbage.getData())[k] = (char) rng();
        second->setStateInformation (garbage.getData(), (int) garbage.getSize());
    }
    // Garbage must change neither the parameter values nor the saved state.
    EXPECT_EQ (parameterValues (*second), restored);
    EXPECT_EQ (stateOf (*second), before);
}

TEST (VstHost, ParameterFuzzFromAnAudioThreadKeepsOutputFinite)
{
    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (96000.0, 256);
    // Atomic because the audio thread writes it while the main thread runs. It is read only after
    // the join.
    std::atomic<bool> finite { true };

    // 400 blocks of noise run on a second thread while the main thread changes parameters at
    // random.
    std::thread audio ([&] {
        std::mt19937 rng (21);
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer (2, 256);
        for (int block = 0; block < 400; ++block)
        {
            fillNoise (buffer, rng);
            plugin->processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
        }
    });

    std::mt19937 rng (22);
    auto& params = plugin->getParameters();
    for (int i = 0; i < 4000; ++i)
        params[(int) (rng() % (unsigned) params.size())]->setValueNotifyingHost ((float) (rng() % 1001) / 1000.0f);
    // Joined before the flag is read and before releaseResources, so the plug-in is never released
    // mid-block.
    audio.join();

    EXPECT_TRUE (finite.load());
    plugin->releaseResources();
}

TEST (VstHost, EditorOpensAndClosesInAWindow)
{
    // Without a display no window can open, so the test is skipped rather than failed.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        GTEST_SKIP() << "no display";

    auto plugin = loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    // Two rounds check that an editor can open again after the first is destroyed.
    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
        {
            juce::DocumentWindow window ("host", juce::Colours::black, 0, true);
            // The window does not own the editor; the unique_ptr does.
            window.setContentNonOwned (editor.get(), true);
            window.setVisible (true);
            // Running the message loop for 300 ms lets the window show and paint the editor.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
            // The editor is detached before the window is destroyed at the end of the scope, so
            // the window never touches it afterwards.
            window.clearContentComponent();
        }
        editor.reset();
        // Lets messages left over from the deleted editor run before the next round or test.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Present as an application so the framework installs its X error handler, as a real
    // host does: a bare X server without a window manager lacks atoms the windows ask for.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    // Keeps the framework's GUI and message manager alive for every test that runs.
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
