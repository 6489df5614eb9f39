#include "SettingsMigration.h"

#include "presets/UserFolders.h"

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

    // A fixed name, so that the leftover of an interrupted copy is simply replaced next time.
    const auto partial = target.getSiblingFile (target.getFileName() + ".partial");
    partial.deleteFile();

    bool complete = false;
    {
        juce::FileInputStream in (legacy);
        juce::FileOutputStream out (partial);

        if (in.openedOk() && out.openedOk())
        {
            const auto expected = in.getTotalLength();
            const auto written = out.writeFromInputStream (in, -1);
            out.flush(); // reaches the disk before the rename makes it visible
            complete = written == expected && out.getStatus().wasOk();
        }
    }

    if (complete && partial.moveFileTo (target))
        return true;

    partial.deleteFile();
    return false;
}
} // namespace qiv
