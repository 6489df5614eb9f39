// A JUCE plug-in that does nothing, with as many host parameters as QIV EQ (459, in a
// value-tree state as ours are): what the framework and the host cost on their own, the floor
// the hosted benchmark measures an instance of QIV EQ against.
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
// Each of these becomes a host-visible parameter, so the bench's cost grows with this count.
constexpr int numParameters = 459;

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Example: i = 0 gives ID "p0" (version hint 1), named "Parameter 1", ranging 0 to 1 and
    // starting at 0.5.
    for (int i = 0; i < numParameters; ++i)
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "p" + juce::String (i), 1 },
                                                                 "Parameter " + juce::String (i + 1),
                                                                 juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}

class NullProcessor final : public juce::AudioProcessor
{
public:
    NullProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "QIV Null Bench"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // Leaves the buffer as the host handed it, so with matching buses the output is the input.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        // Any layout passes so long as the main input and output sets match; the stereo pair from
        // the constructor is only the default.
        return layout.getMainInputChannelSet() == layout.getMainOutputChannelSet();
    }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& dest) override
    {
        // When no XML can be made from the tree, nothing is written to dest.
        if (auto xml = state.copyState().createXml())
            copyXmlToBinary (*xml, dest);
    }

    void setStateInformation (const void* data, int size) override
    {
        // Data that does not parse as saved XML leaves the current state unchanged.
        if (auto xml = getXmlFromBinary (data, size))
            state.replaceState (juce::ValueTree::fromXml (*xml));
    }

private:
    // Built with no undo manager; this constructor registers every parameter of the layout with
    // the processor, so it must exist before the host queries parameters.
    juce::AudioProcessorValueTreeState state { *this, nullptr, "NULL", createLayout() };
};
} // namespace

// The entry point the plug-in wrappers call for each new instance; the caller takes ownership of
// the returned processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new NullProcessor(); }
