#include "ChildProcess.h"
#include "../ScratchFolder.h"
#include "presets/UserFolders.h"

#include <gtest/gtest.h>

namespace
{
using qivtest::ScratchFolder;

/** What the probe program prints: the data folder and the preset folder. */
struct ProbedFolders
{
    juce::String data, preset;
};

/** Runs the probe; reads its stdout alone, so that whatever the framework or a sanitizer prints
    on stderr cannot shift the lines (stderr is shown when the probe fails). */
ProbedFolders probe (const qivtest::EnvironmentChanges& env, const juce::File& workingFolder, const juce::File& output)
{
    const auto errors = output.withFileExtension ("err");
    qivtest::Child child ({ QIV_FOLDER_PROBE_PATH }, env, workingFolder.getFullPathName().toStdString(),
                          output.getFullPathName().toStdString(), errors.getFullPathName().toStdString());
    const auto ending = child.waitFor (std::chrono::seconds (30));
    EXPECT_TRUE (ending.has_value() && ending->exited && ending->code == 0)
        << (ending ? qivtest::describe (*ending) : "still running") << "; stderr: " << errors.loadFileAsString();

    juce::StringArray lines;
    output.readLines (lines);
    output.deleteFile();
    errors.deleteFile();
    return { lines[0].fromFirstOccurrenceOf ("data=", false, false),
             lines[1].fromFirstOccurrenceOf ("preset=", false, false) };
}

using Env = std::optional<std::string>;
} // namespace

// Each case runs the real look-up in a child process with HOME and the working folder inside a
// scratch folder. Paths in the table are relative to that folder; "" means the expected
// fall-back under HOME ("home/.config/QIV Audio/QIV EQ").
TEST (UserFolders, FollowTheEnvironmentInAChildProcess)
{
    if (qiv::legacyAudioRoot().isDirectory())
        GTEST_SKIP() << "this machine has the legacy data root " << qiv::legacyAudioRootPath()
                     << ", which takes precedence over the fall-back";

    struct Case
    {
        const char* name;
        Env dataDir, presetDir; // nullopt: unset; "@/" at the start stands for the scratch folder
        const char* expectedData;
        const char* expectedPreset;
    };

    const char* fallback = "home/.config/QIV Audio/QIV EQ";
    const char* fallbackPresets = "home/.config/QIV Audio/QIV EQ/Presets";

    const Case cases[] = {
        { "both unset", std::nullopt, std::nullopt, fallback, fallbackPresets },
        { "both empty", "", "", fallback, fallbackPresets },
        { "data absolute", "@/elsewhere/data", std::nullopt, "elsewhere/data", "elsewhere/data/Presets" },
        { "data relative to the working folder", "rel/data", std::nullopt, "work/rel/data", "work/rel/data/Presets" },
        { "data relative, leaving the working folder", "../up", std::nullopt, "up", "up/Presets" },
        { "preset absolute beats data", "@/d", "@/p", "d", "p" },
        { "preset relative, data unset", std::nullopt, "presets", fallback, "work/presets" },
        { "preset set, data empty", "", "@/p", fallback, "p" },
        { "data set, preset empty", "@/d", "", "d", "d/Presets" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScratchFolder scratch ("qiv-folders-");
        const auto home = scratch.root.getChildFile ("home");
        const auto work = scratch.root.getChildFile ("work");
        home.createDirectory();
        work.createDirectory();
        const auto output = scratch.root.getSiblingFile (scratch.root.getFileName() + ".out");

        auto resolve = [&] (const Env& v) -> Env
        {
            if (v && v->rfind ("@/", 0) == 0)
                return scratch.root.getFullPathName().toStdString() + v->substr (1);
            return v;
        };

        const auto folders = probe ({ { "HOME", home.getFullPathName().toStdString() },
                                      { "XDG_CONFIG_HOME", std::nullopt },
                                      { "QIV_EQ_DATA_DIR", resolve (c.dataDir) },
                                      { "QIV_EQ_PRESET_DIR", resolve (c.presetDir) } },
                                    work, output);

        EXPECT_EQ (folders.data, scratch.root.getChildFile (c.expectedData).getFullPathName());
        EXPECT_EQ (folders.preset, scratch.root.getChildFile (c.expectedPreset).getFullPathName());

        // A pure look-up: nothing new below the scratch folder, whether or not the folders exist.
        EXPECT_EQ (scratch.contents().joinIntoString (", "), "home, work");
    }
}

TEST (UserFolders, LegacyRootSelectsItsLayoutOnlyWhenItIsAFolder)
{
    ScratchFolder scratch ("qiv-folders-");
    const auto appData = scratch.root.getChildFile ("appdata");
    const auto legacyFolder = scratch.root.getChildFile ("QIV_Audio");
    const auto legacyFile = scratch.root.getChildFile ("QIV_Audio.file");
    const auto missing = scratch.root.getChildFile ("missing");
    legacyFolder.createDirectory();
    legacyFile.replaceWithText ("not a folder");
    const auto fallback = appData.getChildFile ("QIV Audio").getChildFile ("QIV EQ");

    EXPECT_EQ (qiv::userDataFolderFor ({}, legacyFolder, appData), legacyFolder.getChildFile ("UserData/QIV_EQ"));
    EXPECT_EQ (qiv::userDataFolderFor ({}, legacyFile, appData), fallback);
    EXPECT_EQ (qiv::userDataFolderFor ({}, missing, appData), fallback);

    // A non-empty variable wins over an existing legacy root.
    const auto chosen = scratch.root.getChildFile ("chosen");
    EXPECT_EQ (qiv::userDataFolderFor (chosen.getFullPathName(), legacyFolder, appData), chosen);

    // The preset folder follows whichever data folder was chosen.
    EXPECT_EQ (qiv::userPresetFolderFor ({}, legacyFolder.getChildFile ("UserData/QIV_EQ")),
               legacyFolder.getChildFile ("UserData/QIV_EQ/Presets"));

    EXPECT_EQ (scratch.contents().joinIntoString (", "), "QIV_Audio, QIV_Audio.file");
}
