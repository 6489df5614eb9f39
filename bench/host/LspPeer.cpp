#include "LspPeer.h"

#include "HostedPlugins.h"
#include "ReferenceBiquads.h"

#include <cmath>

namespace hostBench
{
namespace
{
/** An enumerated port's normalised value for its plain value, with the port's values the
    integers from 0 up, which is how the peer numbers its modes and types. */
float enumValue (juce::AudioProcessorParameter& p, int plain)
{
    return (float) plain / (float) juce::jmax (1, p.getNumSteps() - 1);
}

/** The peer's band ports count from 0 or from 1; whichever it has. */
int firstBandIndex (juce::AudioPluginInstance& plugin)
{
    for (auto* p : plugin.getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == "sym:ft_0")
                return 0;
    return 1;
}
} // namespace

juce::String setLspBells (juce::AudioPluginInstance& plugin, bool bells)
{
    auto& mode = lv2Parameter (plugin, "mode");
    mode.setValueNotifyingHost (enumValue (mode, 0));

    const int first = firstBandIndex (plugin);
    juce::String bellLabel;
    for (int b = 0; b < 32; ++b)
    {
        const auto n = juce::String (first + b);
        auto& type = lv2Parameter (plugin, "ft_" + n);
        type.setValueNotifyingHost (enumValue (type, bells ? 1 : 0));
        bellLabel = type.getText (type.getValue(), 40);
        if (! bells)
            continue;
        setPlain (lv2Parameter (plugin, "f_" + n), bench::referenceBellFrequency (b));
        setPlain (lv2Parameter (plugin, "g_" + n), std::pow (10.0, bench::referenceBellGain (b) / 20.0));
        setPlain (lv2Parameter (plugin, "q_" + n), 1.0);
    }
    auto& analysis = lv2Parameter (plugin, "fft");
    return "mode \"" + mode.getText (mode.getValue(), 40) + "\", band type \"" + bellLabel + "\", analysis (left as is) \""
           + analysis.getText (analysis.getValue(), 40) + "\"";
}
} // namespace hostBench
