#pragma once

// The LV2 peer, LSP Para Equalizer x32 Stereo (Debian's lsp-plugins-lv2), hosted as a black
// box through its published ports: mode 0 is IIR; band i has its type ft_i (1 = Bell),
// frequency f_i, linear gain g_i and q_i.
#include <juce_audio_processors/juce_audio_processors.h>

namespace hostBench
{
inline constexpr const char* lspUri = "http://lsp-plug.in/plugins/lv2/para_equalizer_x32_stereo";

/** IIR mode; with bells, the reference's 32 Bells; without, every band off. Returns what the
    peer calls the mode and band type it was given, for the reader to check. */
juce::String setLspBells (juce::AudioPluginInstance& plugin, bool bells);
} // namespace hostBench
