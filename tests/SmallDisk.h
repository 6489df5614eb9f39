#pragma once

// A real, nearly full file system for the tests of saving: a 64 KiB tmpfs mounted on a scratch
// folder (this needs root, or the right to mount), filled up to a chosen amount of free space.

#include <juce_core/juce_core.h>

#include <sys/mount.h>
#include <sys/statvfs.h>

#include <string>

namespace qivtest
{
class SmallDisk
{
public:
    static constexpr juce::int64 sizeBytes = 64 * 1024;

    SmallDisk()
        : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile ("qiv-small-disk-" + juce::Uuid().toString()))
    {
        if (root.createDirectory().wasOk())
            mounted = ::mount ("tmpfs", root.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                               ("size=" + std::to_string (sizeBytes) + ",mode=0755").c_str())
                      == 0;
    }

    ~SmallDisk()
    {
        if (mounted)
            ::umount2 (root.getFullPathName().toRawUTF8(), MNT_DETACH);
        root.deleteRecursively();
    }

    SmallDisk (const SmallDisk&) = delete;
    SmallDisk& operator= (const SmallDisk&) = delete;

    bool isMounted() const { return mounted; }

    juce::int64 freeBytes() const
    {
        struct statvfs info {};
        if (::statvfs (root.getFullPathName().toRawUTF8(), &info) != 0)
            return -1;
        return (juce::int64) info.f_bavail * (juce::int64) info.f_frsize;
    }

    /** Fills the disk with a filler file until exactly `bytes` stay free; false when more than
        that is already taken. The disk hands out whole 4 KiB pages. */
    bool leaveFree (juce::int64 bytes)
    {
        const auto filler = root.getChildFile ("filler");
        filler.deleteFile();
        const auto excess = freeBytes() - bytes;
        if (excess < 0)
            return false;
        if (excess > 0)
        {
            juce::MemoryBlock zeros ((size_t) excess, true);
            if (! filler.replaceWithData (zeros.getData(), zeros.getSize()))
                return false;
        }
        return freeBytes() == bytes;
    }

    juce::File root;

private:
    bool mounted = false;
};
} // namespace qivtest
