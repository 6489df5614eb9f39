#pragma once

#include <juce_core/juce_core.h>

namespace qiv
{
/** Where earlier installations kept the standalone settings under a legacy data root:
    root/"QIV_EQ/UserData/Standalone.settings" (note: not the user-data layout of today). */
juce::File legacySettingsFileFor (const juce::File& legacyRoot);

/** The legacy settings file of this system ("D:/QIV_Audio/QIV_EQ/UserData/Standalone.settings"
    on Windows, the same tail under legacyAudioRoot elsewhere). */
juce::File legacySettingsFile();

/** Copies `legacy` to `target` once: only when `target` does not exist as a file and `legacy`
    does. The copy goes through replaceFileWith, so a full disk or a crash mid-copy never leaves
    a truncated `target` (which would then block the copy for ever). The legacy file is never
    touched. True when a whole copy was made. */
bool copyLegacySettingsIfMissing (const juce::File& legacy, const juce::File& target);
} // namespace qiv
