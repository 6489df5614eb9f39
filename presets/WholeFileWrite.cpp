#include "WholeFileWrite.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <sys/stat.h>
 #include <unistd.h>
 #define QIV_POSIX_FILES 1
#endif

namespace qiv
{
namespace
{
juce::File newTemporaryBeside (const juce::File& target)
{
    return target.getSiblingFile (".qiv-eq-saving-"
                                  + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
}

#if QIV_POSIX_FILES
/** Writes all bytes, going on after short counts: a full disk first takes part of a write and
    then fails the next one. */
bool writeAll (int descriptor, const char* data, std::size_t size, const WriteCall& write)
{
    while (size > 0)
    {
        const long count = write ? write (descriptor, data, size) : (long) ::write (descriptor, data, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0 || (std::size_t) count > size)
            return false;
        data += count;
        size -= (std::size_t) count;
    }
    return true;
}

/** What reached the file, as the file system sees it after the sync. */
bool holdsExactly (int descriptor, std::size_t size)
{
    struct stat info {};
    return ::fstat (descriptor, &info) == 0 && info.st_size >= 0 && (std::size_t) info.st_size == size;
}

/** Makes the rename itself survive a power cut; the data is already on the disk. */
void syncFolder (const juce::File& folder)
{
    const int descriptor = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::fsync (descriptor);
        ::close (descriptor);
    }
}
#endif
} // namespace

void removeLeftoverTemporaries (const juce::File& folder)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, temporaryFilePattern,
                                                   juce::File::FollowSymlinks::no))
    {
       #if QIV_POSIX_FILES
        // Only plain files, opened without waiting (a pipe of that name would block) and removed only
        // when no save holds their lock: a save in another process may be writing one right now.
        const auto path = file.getFullPathName();
        struct stat info {};
        if (::lstat (path.toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
            continue;
        const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor < 0)
            continue;
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink (path.toRawUTF8());
        ::close (descriptor);
       #else
        file.deleteFile(); // a file being written elsewhere cannot be deleted on this system
       #endif
    }
}

WriteOutcome replaceFileWith (const juce::File& target, const void* data, std::size_t size, const WriteCall& write)
{
    const auto folder = target.getParentDirectory();
    removeLeftoverTemporaries (folder);
    if (target.isDirectory())
        return WriteOutcome::cannotReplace;

    const auto temporary = newTemporaryBeside (target);
    const auto temporaryPath = temporary.getFullPathName();

   #if QIV_POSIX_FILES
    const int descriptor = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return WriteOutcome::cannotWrite;

    // Held until the rename, so that a save elsewhere does not take this file for a leftover.
    ::flock (descriptor, LOCK_EX | LOCK_NB);

    const bool whole = writeAll (descriptor, static_cast<const char*> (data), size, write)
                       && ::fsync (descriptor) == 0 && holdsExactly (descriptor, size);
    if (! whole)
    {
        ::unlink (temporaryPath.toRawUTF8());
        ::close (descriptor);
        return WriteOutcome::cannotWrite;
    }

    const bool replaced = ::rename (temporaryPath.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0;
    if (! replaced)
        ::unlink (temporaryPath.toRawUTF8());
    ::close (descriptor);
    if (! replaced)
        return WriteOutcome::cannotReplace;
    syncFolder (folder);
    return WriteOutcome::written;
   #else
    juce::ignoreUnused (write);
    {
        juce::FileOutputStream out (temporary);
        if (! out.openedOk() || ! out.write (data, size))
        {
            temporary.deleteFile();
            return WriteOutcome::cannotWrite;
        }
        out.flush();
    }
    // The stream may not report a short final write: measure what reached the file.
    if (temporary.getSize() != (juce::int64) size)
    {
        temporary.deleteFile();
        return WriteOutcome::cannotWrite;
    }
    if (! temporary.moveFileTo (target))
    {
        temporary.deleteFile();
        return WriteOutcome::cannotReplace;
    }
    return WriteOutcome::written;
   #endif
}
} // namespace qiv
