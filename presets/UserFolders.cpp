/*
 * Works out where user data and presets live. A non-empty environment variable wins, then a legacy
 * studio-wide root when it exists as a folder, then the per-user application-data folder. The
 * rules in qiv take the environment value and folders as arguments, and the two global functions
 * feed them the live values. The preset folder defaults to Presets inside whichever data folder
 * that rule chose.
 */
#include "UserFolders.h"

namespace
{
constexpr const char* dataFolderVariable = "QIV_EQ_DATA_DIR";
constexpr const char* presetFolderVariable = "QIV_EQ_PRESET_DIR";

/** The variable's value, or an empty text when it is unset. */
juce::String environmentValue (const char* name)
{
    // An empty value counts as unset, since the rules test only isNotEmpty.
    return juce::SystemStats::getEnvironmentVariable (name, {});
}
} // namespace

namespace qiv
{
const char* legacyAudioRootPath() noexcept
{
   #if JUCE_WINDOWS
    return "D:/QIV_Audio";
   #else
    // No drive letters here: the same studio-wide root lives at a fixed absolute folder.
    return "/opt/QIV_Audio";
   #endif
}

juce::File legacyAudioRoot()
{
    return juce::File (legacyAudioRootPath());
}

juce::File folderFromEnvironmentValue (const juce::String& value)
{
    if (juce::File::isAbsolutePath (value))
        return juce::File (value);

    // With working directory /home/u, the value "presets" becomes /home/u/presets, so the result
    // depends on where the program was started.
    return juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

juce::File userDataFolderFor (const juce::String& environmentValue,
                              const juce::File& legacyRoot,
                              const juce::File& applicationDataFolder)
{
    if (environmentValue.isNotEmpty())
        return folderFromEnvironmentValue (environmentValue);

    if (legacyRoot.isDirectory())
        return legacyRoot.getChildFile ("UserData").getChildFile ("QIV_EQ");

    return applicationDataFolder.getChildFile ("QIV Audio").getChildFile ("QIV EQ");
}

juce::File userPresetFolderFor (const juce::String& environmentValue, const juce::File& userDataFolder)
{
    if (environmentValue.isNotEmpty())
        return folderFromEnvironmentValue (environmentValue);

    return userDataFolder.getChildFile ("Presets");
}
} // namespace qiv

juce::File getUserDataFolder()
{
    return qiv::userDataFolderFor (environmentValue (dataFolderVariable),
                                   qiv::legacyAudioRoot(),
                                   juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory));
}

juce::File getUserPresetFolder()
{
    return qiv::userPresetFolderFor (environmentValue (presetFolderVariable), getUserDataFolder());
}
