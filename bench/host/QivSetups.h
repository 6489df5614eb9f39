#pragma once

// The settings QIV EQ is measured in, set through the host by parameter ID as an automation
// lane would: the reference's 32 Bells in their static, dynamic and spectral forms, and the
// FIR modes.
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace hostBench
{
/** The reference's 32 Bells (frequency, gain, Q 1), all enabled, optionally all dynamic or all
    spectral with a threshold of −40 dB, so that gains keep moving on pink noise at −18 dBFS. */
void setQivBells (juce::AudioPluginInstance& plugin, bool dynamic, bool spectral);

struct FirMode
{
    bool natural;
    int quality; // 0, 1, 2: 4097, 16385, 65537 taps
    int taps() const noexcept { return quality == 0 ? 4097 : quality == 1 ? 16385 : 65537; }
    int latency() const noexcept { return natural ? 256 : quality == 0 ? 2304 : quality == 1 ? 8448 : 33024; }
};

/** Requests an FIR mode; the host hears of its latency once the kernel is live. */
void selectQivFirMode (juce::AudioPluginInstance& plugin, FirMode mode);

/** Settings moving: every call flips every band's gain between +6 and −6 dB, so that every
    band keeps gliding and redesigning, as under automation. */
class GlidingGains
{
public:
    explicit GlidingGains (juce::AudioPluginInstance& plugin);
    void flip() noexcept;

private:
    std::array<juce::AudioProcessorParameter*, 32> gains {};
    float up = 0.0f, down = 0.0f;
    bool flipped = false;
};
} // namespace hostBench
