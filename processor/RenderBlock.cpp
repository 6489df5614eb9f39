/*
 * Renders one audio block. Every band's parameters are copied into a snapshot, the sidechain
 * settings and any host sidechain channels are gathered, and the main output bus goes to
 * qiv::processCore with the bypass state, the character and the linear engine. The templates are
 * defined here and instantiated for float and double at the end.
 */
#include "Processor.h"

namespace
{
// These two overloads let the sample-type template fill whichever pointer pair matches its buffer.
void setSidechainPointers (qiv::SidechainInput& sc, const float* left, const float* right) noexcept
{
    sc.floatLeft = left;
    sc.floatRight = right;
}

void setSidechainPointers (qiv::SidechainInput& sc, const double* left, const double* right) noexcept
{
    sc.doubleLeft = left;
    sc.doubleRight = right;
}
} // namespace

qiv::BandSnapshot readBandSnapshot (const Processor& p) noexcept
{
    qiv::BandSnapshot bands {};
    for (int b = 0; b < qiv::numBands; ++b)
    {
        auto& s = bands[(size_t) b];
        s.freq = p.rawBand (b, bandFreq);
        s.gain = p.rawBand (b, bandGain);
        s.q = p.rawBand (b, bandQ);
        s.threshold = p.rawBand (b, bandThreshold);
        s.range = p.rawBand (b, bandRange);
        s.attack = p.rawBand (b, bandAttack);
        s.release = p.rawBand (b, bandRelease);
        s.enabled = p.rawBand (b, bandEnabled) > 0.5f;
        s.bypass = p.rawBand (b, bandBypass) > 0.5f;
        s.dynamic = p.rawBand (b, bandDynamic) > 0.5f;
        s.spectral = p.rawBand (b, bandSpectral) > 0.5f;
        s.type = (int) p.rawBand (b, bandType);
        s.route = (int) p.rawBand (b, bandRoute);
        s.slope = (int) p.rawBand (b, bandSlope);
    }
    return bands;
}

template <typename Sample>
qiv::SidechainInput Processor::makeSidechainInput (juce::AudioBuffer<Sample>& buffer) const
{
    qiv::SidechainInput sidechain;
    sidechain.mode = (int) rawGlobal (globalScMode);
    sidechain.source = (int) rawGlobal (globalScSource);
    sidechain.filter = (int) rawGlobal (globalScFilter);
    sidechain.frequency = rawGlobal (globalScFrequency);
    // The blend is stored in percent, so 100 becomes 1.0.
    sidechain.mix = rawGlobal (globalScMix) / 100.0f;

    // The host sidechain is used only when its channels really are in this buffer.
    if (getBusCount (true) > 1)
    {
        // The buffer must hold the channels of both buses: stereo main plus stereo sidechain needs
        // at least 4. Otherwise present keeps its default and no pointer is set.
        if (auto* scBus = getBus (true, 1); scBus != nullptr && scBus->getNumberOfChannels() > 0
            && buffer.getNumChannels() >= getChannelCountOfBus (true, 0) + getChannelCountOfBus (true, 1))
        {
            auto scBuffer = getBusBuffer (buffer, true, 1);
            sidechain.present = scBuffer.getNumChannels() > 0;
            // A mono sidechain passes channel 0 as both left and right.
            if (sidechain.present)
                setSidechainPointers (sidechain, scBuffer.getReadPointer (0),
                                      scBuffer.getReadPointer (scBuffer.getNumChannels() > 1 ? 1 : 0));
        }
    }
    return sidechain;
}

template <typename Sample>
void Processor::renderBlock (juce::AudioBuffer<Sample>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();

    // Channels no input bus fills must not carry stale host data into the engine.
    for (int ch = getTotalNumInputChannels(); ch < buffer.getNumChannels(); ++ch)
        if (! buffer.hasBeenCleared())
            buffer.clear (ch, 0, numSamples);

    // The snapshot is read once per block, so every band in the block uses one set of values even
    // while the message thread edits them.
    const auto bands = readBandSnapshot (*this);
    auto mainBus = getBusBuffer (buffer, false, 0);

    const auto sidechain = makeSidechainInput (buffer);

    // refreshLatency flips this flag on the message thread, and reading it once keeps the whole
    // block on one path.
    const bool fir = linearActive.load();
    auto* linear = linearEngine.get();
    const int character = (int) rawGlobal (globalCharacter);
    // The block is bypassed either by the host's bypassed call or by the bypass parameter.
    const bool bypass = bypassed || rawGlobal (globalBypass) > 0.5f;

    qiv::processCore (engine, mainBus.getArrayOfWritePointers(), mainBus.getNumChannels(), numSamples,
                      bands, bypass, character, &sidechain, linear, fir);
}

// These are needed because processBlock calls the templates from the header, while their bodies
// exist only in this file.
template qiv::SidechainInput Processor::makeSidechainInput<float> (juce::AudioBuffer<float>&) const;
template qiv::SidechainInput Processor::makeSidechainInput<double> (juce::AudioBuffer<double>&) const;
template void Processor::renderBlock<float> (juce::AudioBuffer<float>&, bool);
template void Processor::renderBlock<double> (juce::AudioBuffer<double>&, bool);
