// Saving presets onto a real, nearly full disk: a 64 KiB tmpfs with 0 to 40 KiB left free.
#include "PresetTestSupport.h"
#include "presets/PresetFiles.h"
#include "presets/WholeFileWrite.h"

#include "../SmallDisk.h"

#include <gtest/gtest.h>

using namespace presettest;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

// Saving over an existing preset at every free-space step: either the new preset is there whole
// and loads, or the save says "Cannot write preset file" and the old preset is left byte for
// byte, with no temporary behind. (A framework stream once reported success here and left a
// cut-off preset that no longer loaded.)
TEST (PresetFullDisk, SaveOverAPresetEndsWholeOrFailsWithTheOldOneUntouched)
{
    qivtest::SmallDisk disk;
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root)";

    Processor processor;
    const auto roomy = juce::File::createTempFile ("qiv-eq-preset");
    scatterAllParameters (processor);
    ASSERT_TRUE (writePresetFile (processor, roomy, "Mine").wasOk());
    const auto newBytes = bytesOf (roomy);
    const auto newValues = allPlainValues (processor);
    roomy.deleteFile();

    const auto target = disk.root.getChildFile ("Mine.qiv-eq-preset");
    int saved = 0, refused = 0;
    for (juce::int64 freeKiB = 0; freeKiB <= 40; freeKiB += 4)
    {
        SCOPED_TRACE (juce::String (freeKiB) + " KiB free");
        disk.root.getChildFile ("filler").deleteFile();
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
        setPlain (processor, "b0_gain", -3.0f);
        ASSERT_TRUE (writePresetFile (processor, target, "Mine").wasOk());
        const auto oldBytes = bytesOf (target);
        ASSERT_TRUE (disk.leaveFree (freeKiB * 1024)) << disk.freeBytes() << " bytes free";

        scatterAllParameters (processor);
        const auto result = writePresetFile (processor, target, "Mine");
        if (result.wasOk())
        {
            ++saved;
            EXPECT_TRUE (bytesOf (target) == newBytes) << "the preset holds " << target.getSize() << " of "
                                                       << newBytes.getSize() << " bytes";
            Processor reader;
            EXPECT_TRUE (loadPresetFile (reader, target).wasOk());
            EXPECT_TRUE (sameValues (allPlainValues (reader), newValues));
        }
        else
        {
            ++refused;
            EXPECT_EQ (result.getErrorMessage(), "Cannot write preset file");
            EXPECT_TRUE (bytesOf (target) == oldBytes) << "the old preset now holds " << target.getSize() << " bytes";
            EXPECT_TRUE (disk.root.findChildFiles (juce::File::findFiles, false, qiv::temporaryFilePattern).isEmpty());
        }
        const auto pagesNeeded = ((juce::int64) newBytes.getSize() + 4095) / 4096;
        EXPECT_EQ (result.wasOk(), freeKiB >= 4 * pagesNeeded) << "the preset takes " << newBytes.getSize() << " bytes";
    }
    EXPECT_GT (saved, 0);
    EXPECT_GT (refused, 0);
}
