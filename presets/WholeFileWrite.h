#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>

namespace qiv
{
/** How replacing a file ended. */
enum class WriteOutcome
{
    written,        // the target now holds exactly the bytes given, synced to the disk
    cannotWrite,    // the bytes could not all be written; the target is untouched
    cannotReplace   // the bytes were written but could not take the target's place; it is untouched
};

/** The POSIX write call: the program's is ::write; tests pass one that fails part-way. */
using WriteCall = std::function<long (int descriptor, const void* data, std::size_t size)>;

/** Replaces `target` with exactly `size` bytes, or leaves it as it was.

    The bytes go to a hidden temporary file beside the target, written with every count checked,
    synced, and measured against `size` before a rename puts them in the target's place: a full
    disk may accept only part of a write, and the framework's file stream does not report such
    a short final write. The temporary never survives a failure. Before writing, temporaries
    that interrupted saves left in the folder are removed (removeLeftoverTemporaries). */
WriteOutcome replaceFileWith (const juce::File& target, const void* data, std::size_t size,
                              const WriteCall& write = {});

/** Removes the hidden temporaries ".qiv-eq-saving-*.tmp" that interrupted saves left in
    `folder`. A temporary that another save is still writing is locked by it and stays. */
void removeLeftoverTemporaries (const juce::File& folder);

/** The name pattern of those temporaries. */
inline constexpr const char* temporaryFilePattern = ".qiv-eq-saving-*.tmp";
} // namespace qiv
