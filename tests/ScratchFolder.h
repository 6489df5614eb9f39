#pragma once

// A fresh folder for a test's files, and the few ways tests look at what landed in it.

#include <juce_core/juce_core.h>

#include <string>

namespace qivtest
{
/** A fresh folder under the system's temporary folder, removed with the object. */
struct ScratchFolder
{
    explicit ScratchFolder (const juce::String& prefix = "qiv-scratch-")
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile (prefix + juce::Uuid().toString()))
    {
        root.createDirectory();
    }
    ~ScratchFolder() { root.deleteRecursively(); }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

    /** The names of the files and folders directly inside, sorted. */
    juce::StringArray names() const
    {
        juce::StringArray found;
        for (const auto& f : root.findChildFiles (juce::File::findFilesAndDirectories, false))
            found.add (f.getFileName());
        found.sort (false);
        return found;
    }

    /** Every file and folder below the root, as paths relative to it, sorted. */
    juce::StringArray contents() const
    {
        juce::StringArray found;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories))
            found.add (entry.getFile().getRelativePathFrom (root));
        found.sort (false);
        return found;
    }

    juce::File root;
};

/** A file's bytes, exactly (empty when it cannot be read). */
inline std::string bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.toString().toStdString();
}
} // namespace qivtest
