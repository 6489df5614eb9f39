#include "standalone/SettingsFile.h"

#include "../ScratchFolder.h"
#include "../SmallDisk.h"
#include "presets/WholeFileWrite.h"

#include <gtest/gtest.h>

namespace
{
juce::PropertiesFile::Options xmlOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.ignoreCaseOfKeyNames = false;
    return options;
}

/** Settings like the program's: an audio setup stored as XML, a state blob as base64 text. */
void fill (juce::PropertySet& settings, int stateBytes, int seed)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceRate", 48000 + seed);
    settings.setValue ("audioSetup", &setup);
    settings.setValue ("shouldMuteInput", seed % 2 == 0);
    juce::MemoryBlock state ((size_t) stateBytes);
    for (size_t i = 0; i < state.getSize(); ++i)
        state[i] = (char) ((i * 31 + (size_t) seed) & 0xff);
    settings.setValue ("filterState", state.toBase64Encoding());
    settings.setValue ("windowX", 100 + seed);
}

using qivtest::bytesOf;
} // namespace

// The settings are written in the framework's own XML form: the framework reads them back as
// they were, and an earlier file of the framework's is read as before.
TEST (SettingsFile, FrameworkReadsWhatItWritesAndTheOtherWayRound)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qivtest::ScratchFolder scratch ("qiv-settings-");
    const auto file = scratch.root.getChildFile ("Standalone.settings");
    {
        SettingsFile settings (file, xmlOptions());
        fill (settings, 3000, 1);
        EXPECT_TRUE (settings.needsToBeSaved());
        EXPECT_TRUE (settings.writeIfNeeded());
        EXPECT_FALSE (settings.needsToBeSaved());
    }
    {
        juce::PropertiesFile framework (file, xmlOptions());
        juce::PropertySet expected;
        fill (expected, 3000, 1);
        EXPECT_EQ (framework.getAllProperties().getDescription(), expected.getAllProperties().getDescription());
        framework.setValue ("windowY", 7);
        EXPECT_TRUE (framework.save());
    }
    SettingsFile settings (file, xmlOptions());
    EXPECT_EQ (settings.getIntValue ("windowY"), 7);
    EXPECT_EQ (settings.getXmlValue ("audioSetup")->getIntAttribute ("audioOutputDeviceRate"), 48001);
}

TEST (SettingsFile, PendingChangesAreWrittenOnDestruction)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qivtest::ScratchFolder scratch ("qiv-settings-");
    const auto file = scratch.root.getChildFile ("Standalone.settings");
    {
        SettingsFile settings (file, xmlOptions());
        settings.setValue ("windowX", 42);
        EXPECT_FALSE (file.exists()); // the write waits for the delay
    }
    EXPECT_EQ (juce::PropertiesFile (file, xmlOptions()).getIntValue ("windowX"), 42);
}

// On a real nearly full disk, at every free-space step up to 40 KiB: the settings end whole (and
// read back) or the write reports failure and the old file is left byte for byte.
TEST (SettingsFile, NearlyFullDiskEndsWholeOrKeepsTheOldFile)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qivtest::SmallDisk disk;
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";

    const auto file = disk.root.getChildFile ("Standalone.settings");
    int written = 0, refused = 0;
    for (juce::int64 freeKiB = 0; freeKiB <= 40; freeKiB += 4)
    {
        SCOPED_TRACE (juce::String (freeKiB) + " KiB free");
        disk.root.getChildFile ("filler").deleteFile();
        file.deleteFile();
        {
            SettingsFile old (file, xmlOptions());
            fill (old, 9000, 1);
            ASSERT_TRUE (old.write());
        }
        const auto oldBytes = bytesOf (file);
        ASSERT_TRUE (disk.leaveFree (freeKiB * 1024)) << disk.freeBytes() << " bytes free";

        SettingsFile settings (file, xmlOptions());
        fill (settings, 15000, 2);
        if (settings.write())
        {
            ++written;
            juce::PropertySet expected;
            fill (expected, 15000, 2);
            EXPECT_EQ (juce::PropertiesFile (file, xmlOptions()).getAllProperties().getDescription(),
                       expected.getAllProperties().getDescription());
        }
        else
        {
            ++refused;
            EXPECT_TRUE (bytesOf (file) == oldBytes) << "the old file now holds " << file.getSize() << " bytes";
            EXPECT_TRUE (settings.needsToBeSaved());
            EXPECT_TRUE (disk.root.findChildFiles (juce::File::findFiles, false, qiv::temporaryFilePattern).isEmpty());
        }
        disk.root.getChildFile ("filler").deleteFile(); // room for the destructor's retry
    }
    EXPECT_GT (written, 0);
    EXPECT_GT (refused, 0);
}

// A folder where the file should be is never replaced: the write fails and the change stays pending.
TEST (SettingsFile, AFolderInTheFilesPlaceIsLeftAndTheWriteFails)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qivtest::ScratchFolder scratch ("qiv-settings-");
    const auto file = scratch.root.getChildFile ("Standalone.settings");
    ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    {
        SettingsFile settings (file, xmlOptions());
        settings.setValue ("windowX", 42);
        EXPECT_FALSE (settings.write());
        EXPECT_TRUE (settings.needsToBeSaved());
    }
    EXPECT_TRUE (file.getChildFile ("inside").existsAsFile());
    EXPECT_EQ (scratch.names().joinIntoString (", "), "Standalone.settings");
}
