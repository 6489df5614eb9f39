/*
 * Drives QIV EQ through VST3 parameter IDs built as "b<band>_<name>", so bandId (3, "gain") gives
 * "b3_gain". Every lookup goes through vst3Parameter, so an unknown ID ends the program. Changes
 * stay queued until the host runs a block.
 */
#include "QivSetups.h"

#include "HostedPlugins.h"
#include "ReferenceBiquads.h"

namespace hostBench
{
namespace
{
juce::String bandId (int band, const char* name) { return "b" + juce::String (band) + "_" + name; }

void setOn (juce::AudioPluginInstance& plugin, const juce::String& id, bool on)
{
    vst3Parameter (plugin, id).setValueNotifyingHost (on ? 1.0f : 0.0f);
}
} // namespace

void setQivBells (juce::AudioPluginInstance& plugin, bool dynamic, bool spectral)
{
    for (int b = 0; b < 32; ++b)
    {
        setPlain (vst3Parameter (plugin, bandId (b, "freq")), bench::referenceBellFrequency (b));
        setPlain (vst3Parameter (plugin, bandId (b, "gain")), bench::referenceBellGain (b));
        setPlain (vst3Parameter (plugin, bandId (b, "q")), 1.0);
        vst3Parameter (plugin, bandId (b, "type")).setValueNotifyingHost (0.0f); // Bell, the first type
        setOn (plugin, bandId (b, "enabled"), true);
        setOn (plugin, bandId (b, "dynamic"), dynamic);
        setOn (plugin, bandId (b, "spectral"), spectral);
        // The detector settings are written only when a band is dynamic or spectral.
        if (dynamic || spectral)
        {
            setPlain (vst3Parameter (plugin, bandId (b, "threshold")), -40.0);
            setPlain (vst3Parameter (plugin, bandId (b, "range")), -6.0);
            setPlain (vst3Parameter (plugin, bandId (b, "attack")), 10.0);
            setPlain (vst3Parameter (plugin, bandId (b, "release")), 100.0);
        }
    }
}

void selectQivFirMode (juce::AudioPluginInstance& plugin, FirMode mode)
{
    // Quality 0, 1 and 2 map to the normalised values 0, 0.5 and 1.
    vst3Parameter (plugin, "linear_quality").setValueNotifyingHost ((float) mode.quality / 2.0f);
    setOn (plugin, "phase", mode.natural);
    setOn (plugin, "linear_request", ! mode.natural);
}

GlidingGains::GlidingGains (juce::AudioPluginInstance& plugin)
{
    for (int b = 0; b < 32; ++b)
        gains[(size_t) b] = &vst3Parameter (plugin, bandId (b, "gain"));
    // Band 0's text parsing converts +6 and -6 dB once, and the same normalised values are then
    // written to all 32 bands.
    up = gains[0]->getValueForText ("6");
    down = gains[0]->getValueForText ("-6");
}

void GlidingGains::flip() noexcept
{
    flipped = ! flipped;
    // On the first call flipped becomes true, so even bands get down (-6 dB) and odd bands get up;
    // the next call swaps them. Values go through setValue, not setValueNotifyingHost.
    for (size_t b = 0; b < gains.size(); ++b)
        gains[b]->setValue (((b % 2 == 0) != flipped) ? up : down);
}
} // namespace hostBench
