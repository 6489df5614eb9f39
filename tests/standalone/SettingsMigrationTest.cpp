#include "standalone/SettingsMigration.h"

#include "../SmallDisk.h"
#include "presets/WholeFileWrite.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** A legacy root and a user-data folder in a scratch folder, removed with the fixture. */
struct MigrationFolders : ::testing::Test
{
    void SetUp() override
    {
        scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("qiv-migration-" + juce::Uuid().toString());
        legacy = qiv::legacySettingsFileFor (scratch.getChildFile ("QIV_Audio"));
        dataFolder = scratch.getChildFile ("data");
        target = dataFolder.getChildFile ("Standalone.settings");
        legacy.getParentDirectory().createDirectory();
        dataFolder.createDirectory();
    }

    void TearDown() override { scratch.deleteRecursively(); }

    /** A settings document of about `bytes` bytes, distinct per seed. */
    static juce::String settingsText (int bytes, int seed)
    {
        juce::MemoryOutputStream text;
        text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n";
        for (int i = 0; (int) text.getDataSize() < bytes; ++i)
            text << "  <VALUE name=\"key" << i << "\" val=\"" << (i * 7919 + seed) << "\"/>\n";
        text << "</PROPERTIES>\n";
        return text.toString();
    }

    static bool write (const juce::File& file, const juce::String& text)
    {
        return file.replaceWithText (text, false, false, "\n");
    }

    /** Compares without printing the whole document on failure. */
    static ::testing::AssertionResult holds (const juce::File& file, const juce::String& text)
    {
        const auto content = file.loadFileAsString();
        if (content == text)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << file.getFileName() << " holds " << content.getNumBytesAsUTF8()
                                             << " bytes, expected " << text.getNumBytesAsUTF8()
                                             << (content.isEmpty() ? " (empty)" : "");
    }

    juce::StringArray dataFolderNames() const
    {
        juce::StringArray names;
        for (const auto& f : dataFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File scratch, legacy, dataFolder, target;
};

/** Runs the copy in a child process whose files may not grow beyond `limitBytes`. With the
    default action of SIGXFSZ the child dies in the middle of writing, as a crash would. */
int copyWithFileSizeLimit (const juce::File& legacy, const juce::File& target, rlim_t limitBytes, bool ignoreSignal)
{
    const pid_t pid = fork();
    if (pid == 0)
    {
        const rlimit noCore { 0, 0 };
        setrlimit (RLIMIT_CORE, &noCore);
        const rlimit small { limitBytes, limitBytes };
        setrlimit (RLIMIT_FSIZE, &small);
        std::signal (SIGXFSZ, ignoreSignal ? SIG_IGN : SIG_DFL);
        _exit (qiv::copyLegacySettingsIfMissing (legacy, target) ? 1 : 0);
    }
    int status = 0;
    waitpid (pid, &status, 0);
    return status;
}
} // namespace

TEST (SettingsMigration, LegacyFileSitsUnderItsRoot)
{
    const auto root = juce::File ("/some/root");
    EXPECT_EQ (qiv::legacySettingsFileFor (root).getFullPathName(), "/some/root/QIV_EQ/UserData/Standalone.settings");
}

TEST_F (MigrationFolders, CopiesWhenTargetIsMissingAndKeepsLegacy)
{
    const auto text = settingsText (50000, 1);
    ASSERT_TRUE (write (legacy, text));

    EXPECT_TRUE (qiv::copyLegacySettingsIfMissing (legacy, target));
    EXPECT_TRUE (holds (target, text));
    EXPECT_TRUE (holds (legacy, text));
    EXPECT_EQ (dataFolderNames().joinIntoString (", "), "Standalone.settings");

    // Once the target exists the copy never happens again, even when the legacy file changes.
    ASSERT_TRUE (write (legacy, settingsText (100, 2)));
    EXPECT_FALSE (qiv::copyLegacySettingsIfMissing (legacy, target));
    EXPECT_TRUE (holds (target, text));
}

TEST_F (MigrationFolders, LeavesAnExistingTargetAlone)
{
    ASSERT_TRUE (write (legacy, settingsText (1000, 1)));
    ASSERT_TRUE (write (target, "mine"));

    EXPECT_FALSE (qiv::copyLegacySettingsIfMissing (legacy, target));
    EXPECT_TRUE (holds (target, "mine"));
}

TEST_F (MigrationFolders, DoesNothingWithoutALegacyFile)
{
    EXPECT_FALSE (qiv::copyLegacySettingsIfMissing (legacy, target));

    legacy.createDirectory(); // a folder of that name is no settings file
    EXPECT_FALSE (qiv::copyLegacySettingsIfMissing (legacy, target));
    EXPECT_TRUE (dataFolderNames().isEmpty());
}

TEST_F (MigrationFolders, NeverLeavesAPartialTarget)
{
    const auto text = settingsText (300000, 3);
    ASSERT_TRUE (write (legacy, text));

    // The process dies mid-copy: no target, so the next start still migrates.
    const int crashed = copyWithFileSizeLimit (legacy, target, 64 * 1024, false);
    ASSERT_TRUE (WIFSIGNALED (crashed) && WTERMSIG (crashed) == SIGXFSZ) << "status " << crashed;
    EXPECT_FALSE (target.exists());

    // The write fails without killing the process: reported, no target and nothing left over.
    const int failed = copyWithFileSizeLimit (legacy, target, 64 * 1024, true);
    ASSERT_TRUE (WIFEXITED (failed)) << "status " << failed;
    EXPECT_EQ (WEXITSTATUS (failed), 0) << "the copy claimed success";
    EXPECT_FALSE (target.exists());
    EXPECT_TRUE (dataFolderNames().isEmpty()) << dataFolderNames().joinIntoString (", ");

    // Without the limit the copy completes in full.
    EXPECT_TRUE (qiv::copyLegacySettingsIfMissing (legacy, target));
    EXPECT_TRUE (holds (target, text));
    EXPECT_EQ (dataFolderNames().joinIntoString (", "), "Standalone.settings");
}

// On a real nearly full disk, at every free-space step up to 40 KiB, a copy of a 40,721-byte
// legacy file is whole or reported as failed with no target, so that the next start tries again.
TEST_F (MigrationFolders, NearlyFullDiskCopiesWholeOrNotAtAll)
{
    qivtest::SmallDisk disk;
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";

    auto text = settingsText (40000, 4);
    text = text.replace ("</PROPERTIES>", juce::String::repeatedString ("x", 40721 - text.getNumBytesAsUTF8()) + "</PROPERTIES>");
    ASSERT_EQ (text.getNumBytesAsUTF8(), 40721u);
    ASSERT_TRUE (write (legacy, text));

    const auto diskTarget = disk.root.getChildFile ("Standalone.settings");
    for (juce::int64 freeKiB = 0; freeKiB <= 40; freeKiB += 4)
    {
        SCOPED_TRACE (juce::String (freeKiB) + " KiB free");
        diskTarget.deleteFile();
        ASSERT_TRUE (disk.leaveFree (freeKiB * 1024)) << disk.freeBytes() << " bytes free";

        const bool copied = qiv::copyLegacySettingsIfMissing (legacy, diskTarget);
        if (copied)
            EXPECT_TRUE (holds (diskTarget, text));
        else
            EXPECT_FALSE (diskTarget.exists()) << "a copy of " << diskTarget.getSize() << " bytes was left";
        EXPECT_EQ (copied, freeKiB * 1024 >= 40721) << "a whole copy needs 40,721 bytes, in whole pages";
        EXPECT_TRUE (disk.root.findChildFiles (juce::File::findFiles, false, qiv::temporaryFilePattern).isEmpty());
        EXPECT_TRUE (holds (legacy, text));
    }
}
