#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

/** Snapshots go beside the test program, in the build folder, wherever the test is started
    from: never into the source tree. */
inline juce::File snapshotFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile ("editor-snapshots");
    folder.createDirectory();
    return folder;
}

/** Writes image as <name>.png into the snapshot folder, replacing an older file. */
inline void savePng (const juce::Image& image, const juce::String& name)
{
    auto file = snapshotFolder().getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat().writeImageToStream (image, out);
}
