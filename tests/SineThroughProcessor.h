#pragma once

// A steady sine through a whole audio processor (our own or the built module in a host),
// block by block as a host plays it, and its measured gain.

#include "SineFit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <vector>

namespace sinetest
{
/** Gain in dB of a sine at probeHz on output channel 0 after `seconds` of it in blocks of
    blockSize, fitted over the last tenth of a second. With sideSignal the right input is the
    inverted left. */
template <typename Sample>
double sineGainDb (juce::AudioProcessor& processor, double fs, double probeHz, bool sideSignal, double seconds = 0.5,
                   int blockSize = 480)
{
    constexpr double pi = 3.141592653589793;
    const int total = (int) (fs * seconds);
    const double amplitude = 0.25;
    juce::AudioBuffer<Sample> buffer (2, blockSize);
    juce::MidiBuffer midi;
    std::vector<double> out;
    out.reserve ((size_t) total + (size_t) blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const double x = amplitude * std::sin (2.0 * pi * probeHz * (start + i) / fs);
            buffer.setSample (0, i, (Sample) x);
            buffer.setSample (1, i, (Sample) (sideSignal ? -x : x));
        }
        processor.processBlock (buffer, midi);
        for (int i = 0; i < blockSize; ++i)
            out.push_back ((double) buffer.getSample (0, i));
    }
    return 20.0 * std::log10 (sinefit::fitAmplitude (out, out.size() - (size_t) (fs / 10), out.size(), probeHz, fs)
                              / amplitude);
}
} // namespace sinetest
