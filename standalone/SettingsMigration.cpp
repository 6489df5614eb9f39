#include "SettingsMigration.h"

#include "presets/UserFolders.h"
#include "presets/WholeFileWrite.h"

#include <limits>

namespace qiv
{
juce::File legacySettingsFileFor (const juce::File& legacyRoot)
{
    return legacyRoot.getChildFile ("QIV_EQ").getChildFile ("UserData").getChildFile ("Standalone.settings");
}

juce::File legacySettingsFile()
{
    return legacySettingsFileFor (legacyAudioRoot());
}

bool copyLegacySettingsIfMissing (const juce::File& legacy, const juce::File& target)
{
    if (target.existsAsFile() || ! legacy.existsAsFile())
        return false;

    // Earlier versions copied through this fixed name; a leftover of theirs goes too.
    target.getSiblingFile (target.getFileName() + ".partial").deleteFile();

    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (legacy);
        if (! in.openedOk())
            return false;
        const auto expected = in.getTotalLength();
        if (expected < 0 || (juce::uint64) expected > (juce::uint64) std::numeric_limits<size_t>::max()
            || in.readIntoMemoryBlock (bytes) != (size_t) expected)
            return false;
    }

    // Whole or not at all: a cut-off copy would block the copy for ever, losing the old settings.
    return replaceFileWith (target, bytes.getData(), bytes.getSize()) == WriteOutcome::written;
}
} // namespace qiv
