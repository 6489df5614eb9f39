#include "presets/WholeFileWrite.h"

#include "../ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using qivtest::bytesOf;

struct ScratchFolder : qivtest::ScratchFolder
{
    ScratchFolder() : qivtest::ScratchFolder ("qiv-write-") {}
};

/** Distinct bytes of the given size, so that a cut or shifted copy never compares equal. */
std::string pattern (size_t size, char seed)
{
    std::string s (size, 0);
    for (size_t i = 0; i < size; ++i)
        s[i] = (char) ('a' + (i * 7 + (size_t) seed) % 26);
    return s;
}

/** A disk with `room` bytes left: takes what fits, then fails as a full disk does. */
qiv::WriteCall diskWithRoom (size_t room)
{
    return [room, taken = (size_t) 0] (int fd, const void* data, size_t size) mutable -> long
    {
        if (taken == room)
        {
            errno = ENOSPC;
            return -1;
        }
        const auto n = std::min (size, room - taken);
        const auto written = ::write (fd, data, n);
        taken += written > 0 ? (size_t) written : 0;
        return written;
    };
}
} // namespace

// Every way a write can go short, at the places where a cut hurts most: the target keeps its old
// bytes, the failure is reported, and no temporary is left behind.
TEST (WholeFileWrite, WriteThatGoesShortLeavesTheTargetAsItWas)
{
    const auto next = pattern (40721, 'n');
    const size_t cuts[] = { 0, 1, 4095, 4096, 16384, next.size() - 1 };

    struct Kind
    {
        const char* what;
        std::function<qiv::WriteCall (size_t)> make;
    };
    const Kind kinds[] = {
        { "the disk fills up", diskWithRoom },
        { "a write takes nothing", [] (size_t cut)
          {
              return qiv::WriteCall ([cut, taken = (size_t) 0] (int fd, const void* data, size_t size) mutable -> long
              {
                  const auto n = std::min (size, cut - taken);
                  const auto written = n == 0 ? 0 : ::write (fd, data, n);
                  taken += (size_t) std::max<long> (0, written);
                  return written;
              });
          } },
        { "the call claims more than reached the file", [] (size_t cut)
          {
              return qiv::WriteCall ([cut, taken = (size_t) 0] (int fd, const void* data, size_t size) mutable -> long
              {
                  const auto n = std::min (size, cut - std::min (cut, taken));
                  if (n > 0)
                      ::write (fd, data, n);
                  taken += size;
                  return (long) size;
              });
          } },
    };

    for (const auto& kind : kinds)
        for (const auto cut : cuts)
        {
            SCOPED_TRACE (std::string (kind.what) + " after " + std::to_string (cut) + " bytes");
            ScratchFolder folder;
            const auto target = folder.root.getChildFile ("Mine.qiv-eq-preset");
            const auto old = pattern (20000, 'o');
            ASSERT_TRUE (target.replaceWithData (old.data(), old.size()));

            EXPECT_EQ (qiv::replaceFileWith (target, next.data(), next.size(), kind.make (cut)),
                       qiv::WriteOutcome::cannotWrite);
            EXPECT_TRUE (bytesOf (target) == old) << "the target holds " << target.getSize() << " bytes";
            EXPECT_EQ (folder.names().joinIntoString (", "), "Mine.qiv-eq-preset");
        }
}

TEST (WholeFileWrite, ShortCountsAndInterruptionsStillEndWhole)
{
    const auto next = pattern (40721, 'n');
    int calls = 0;
    const qiv::WriteCall kinds[] = {
        diskWithRoom (next.size()), // exactly enough room
        [] (int fd, const void* data, size_t size) -> long { return ::write (fd, data, std::min<size_t> (size, 1000)); },
        [&calls] (int fd, const void* data, size_t size) -> long
        {
            if (calls++ % 2 == 0)
            {
                errno = EINTR; // a signal arrived before anything was written
                return -1;
            }
            return ::write (fd, data, std::min<size_t> (size, 4096));
        },
    };
    for (const auto& write : kinds)
    {
        ScratchFolder folder;
        const auto target = folder.root.getChildFile ("Standalone.settings");
        ASSERT_TRUE (target.replaceWithText ("old"));
        EXPECT_EQ (qiv::replaceFileWith (target, next.data(), next.size(), write), qiv::WriteOutcome::written);
        EXPECT_TRUE (bytesOf (target) == next) << "the target holds " << target.getSize() << " bytes";
        EXPECT_EQ (folder.names().joinIntoString (", "), "Standalone.settings");
    }
}

TEST (WholeFileWrite, TargetsThatCannotBeWrittenOrReplacedFailUntouched)
{
    ScratchFolder folder;
    const auto bytes = pattern (100, 'x');

    // A folder where the file should go is never replaced.
    const auto taken = folder.root.getChildFile ("Taken.qiv-eq-preset");
    ASSERT_TRUE (taken.createDirectory());
    EXPECT_EQ (qiv::replaceFileWith (taken, bytes.data(), bytes.size()), qiv::WriteOutcome::cannotReplace);
    EXPECT_TRUE (taken.isDirectory());

    // A missing folder: nothing can be written.
    EXPECT_EQ (qiv::replaceFileWith (folder.root.getChildFile ("missing/a.qiv-eq-preset"), bytes.data(), bytes.size()),
               qiv::WriteOutcome::cannotWrite);
    EXPECT_EQ (folder.names().joinIntoString (", "), "Taken.qiv-eq-preset");

    // A new file and an empty one are written whole too.
    const auto fresh = folder.root.getChildFile ("fresh");
    EXPECT_EQ (qiv::replaceFileWith (fresh, bytes.data(), bytes.size()), qiv::WriteOutcome::written);
    EXPECT_TRUE (bytesOf (fresh) == bytes);
    EXPECT_EQ (qiv::replaceFileWith (fresh, nullptr, 0), qiv::WriteOutcome::written);
    EXPECT_EQ (fresh.getSize(), 0);
}

// A save killed mid-write (here by the file-size limit, as a crash would) leaves its hidden
// temporary; the next save into that folder removes it, and every other leftover of that name,
// but neither a temporary that another save still holds nor anything else.
TEST (WholeFileWrite, LeftoversOfInterruptedSavesGoAtTheNextSave)
{
    ScratchFolder folder;
    const auto target = folder.root.getChildFile ("Mine.qiv-eq-preset");
    const auto big = pattern (300000, 'b');

    for (int i = 0; i < 3; ++i)
    {
        const pid_t pid = fork();
        if (pid == 0)
        {
            const rlimit noCore { 0, 0 };
            setrlimit (RLIMIT_CORE, &noCore);
            const rlimit small { 64 * 1024, 64 * 1024 };
            setrlimit (RLIMIT_FSIZE, &small);
            std::signal (SIGXFSZ, SIG_DFL);
            qiv::replaceFileWith (target, big.data(), big.size());
            _exit (0);
        }
        int status = 0;
        waitpid (pid, &status, 0);
        ASSERT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGXFSZ) << "status " << status;
    }
    // Each interrupted save already removed the leftover of the one before.
    ASSERT_EQ (folder.root.findChildFiles (juce::File::findFiles, false, qiv::temporaryFilePattern).size(), 1);
    for (const char* leftover : { ".qiv-eq-saving-0123456789abcdef.tmp", ".qiv-eq-saving-.tmp" })
        folder.root.getChildFile (leftover).replaceWithText ("cut off");

    // A save in progress elsewhere holds its temporary's lock.
    const auto busy = folder.root.getChildFile (".qiv-eq-saving-busy.tmp");
    const int busyDescriptor = ::open (busy.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE (busyDescriptor, 0);
    ASSERT_EQ (::flock (busyDescriptor, LOCK_EX | LOCK_NB), 0);

    for (const char* other : { ".qiv-eq-saving-x.tmp.keep", ".other.tmp", "qiv-eq-saving-y.tmp" })
        folder.root.getChildFile (other).replaceWithText ("keep");
    folder.root.getChildFile (".qiv-eq-saving-folder.tmp").createDirectory();
    ASSERT_EQ (::mkfifo (folder.root.getChildFile (".qiv-eq-saving-fifo.tmp").getFullPathName().toRawUTF8(), 0600), 0);

    const auto small = pattern (100, 's');
    EXPECT_EQ (qiv::replaceFileWith (target, small.data(), small.size()), qiv::WriteOutcome::written);
    EXPECT_EQ (folder.names().joinIntoString (", "),
               ".other.tmp, .qiv-eq-saving-busy.tmp, .qiv-eq-saving-fifo.tmp, .qiv-eq-saving-folder.tmp, "
               ".qiv-eq-saving-x.tmp.keep, Mine.qiv-eq-preset, qiv-eq-saving-y.tmp");

    // Once that save has ended (its lock gone with it), its leftover goes too.
    ::close (busyDescriptor);
    EXPECT_EQ (qiv::replaceFileWith (target, small.data(), small.size()), qiv::WriteOutcome::written);
    EXPECT_FALSE (busy.exists());
    EXPECT_TRUE (bytesOf (target) == small);
}
