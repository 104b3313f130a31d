/*
 * Exercises SharedScaleState, which maps an 80-byte named POSIX shared-memory record. The tests
 * cover creating a fresh record, opening an existing one unchanged, the mode given under any
 * umask, following read-only when the user cannot write, refusing objects that are too small,
 * chordNameLength, and the process-wide instance. Each test works on a ScratchName object unique
 * to this process, removed before and after use, so the tests never touch the real record. The
 * last test restores every byte it changes because later tests in the same process share that
 * instance.
 */
#include "SharedScaleState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <string>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

namespace
{
    /** A record name of this test's own, removed again afterwards, so the tests never
        disturb the real record or a publisher that uses it. */
    struct ScratchName
    {
        // The name carries the process id, and it is unlinked first so that an object left by an
        // earlier process with the same id is never opened as if it were fresh.
        ScratchName() : name ("/AurelinTest-" + std::to_string (::getpid()))
        {
            ::shm_unlink (name.c_str());
        }

        ~ScratchName()
        {
            ::shm_unlink (name.c_str());
        }

        // Opened read-only so the check can neither create nor resize the object; it gives -1 when
        // the object is missing or cannot be examined.
        off_t sizeOnDisk() const
        {
            const auto fd = ::shm_open (name.c_str(), O_RDONLY, 0);
            struct stat info {};
            const auto ok = fd != -1 && ::fstat (fd, &info) == 0;

            if (fd != -1)
                ::close (fd);

            return ok ? info.st_size : -1;
        }

        std::string name;
    };
}

TEST (SharedScaleState, CreatesAFreshRecordWhenNoneExists)
{
    const ScratchName scratch;
    const SharedScaleState state (scratch.name.c_str());

    ASSERT_NE (state.data, nullptr);
    EXPECT_TRUE (state.createdSegment);
    EXPECT_NE (state.fd, -1);
    EXPECT_EQ (scratch.sizeOnDisk(), 80);
    EXPECT_EQ (state.data->sequence, 0u);
    EXPECT_EQ (state.data->reservedWord, 12000);

    const auto* bytes = reinterpret_cast<const unsigned char*> (state.data);

    // Every byte of a fresh record must be zero except bytes 56 to 59, which this loop leaves out.
    for (size_t i = 0; i < 80; ++i)
    {
        if (i < 56 || i >= 60)
        {
            EXPECT_EQ (bytes[i], 0) << "byte " << i;
        }
    }
}

TEST (SharedScaleState, OpensAnExistingRecordWithoutChangingIt)
{
    const ScratchName scratch;
    SharedScaleState publisher (scratch.name.c_str());
    publisher.data->root = 7;
    publisher.data->chordMask = 0x091;
    publisher.data->reservedWord = 5;
    publisher.data->sequence = 9;

    // The second handle finds the object already present, so it must report createdSegment false
    // and see the values written through the first handle.
    const SharedScaleState reader (scratch.name.c_str());
    ASSERT_NE (reader.data, nullptr);
    EXPECT_FALSE (reader.createdSegment);
    EXPECT_TRUE (reader.writable);
    EXPECT_EQ (reader.data->root, 7);
    EXPECT_EQ (reader.data->chordMask, 0x091);
    EXPECT_EQ (reader.data->reservedWord, 5);
    EXPECT_EQ (reader.data->sequence, 9u);

    // Both map the same bytes.
    publisher.data->scaleClass = 4;
    // The write goes through the publisher after the reader has mapped the object, so a match
    // shows both handles share the memory rather than holding copies.
    EXPECT_EQ (reader.data->scaleClass, 4);
}

TEST (SharedScaleState, ACreatedRecordIsReadableAndWritableByEveryUserWhateverTheUmask)
{
    // The mask is restored straight after construction so later tests are unaffected. Even 0777,
    // which would strip every permission bit, must still leave the mode 0666.
    for (const mode_t mask : { mode_t (022), mode_t (077), mode_t (0777) })
    {
        const ScratchName scratch;
        const auto previous = ::umask (mask);
        const SharedScaleState state (scratch.name.c_str());
        ::umask (previous);

        ASSERT_NE (state.data, nullptr) << std::oct << mask;
        EXPECT_TRUE (state.createdSegment);
        EXPECT_TRUE (state.writable);

        struct stat info {};
        ASSERT_EQ (::fstat (state.fd, &info), 0);
        char mode[8] {};
        // Masking with 07777 keeps the permission and special bits, and four octal digits give an
        // exact string such as "0666".
        std::snprintf (mode, sizeof (mode), "%04o", (unsigned) (info.st_mode & 07777));
        EXPECT_STREQ (mode, "0666") << "umask " << std::oct << mask;
    }
}

TEST (SharedScaleState, ARecordThisUserCannotWriteIsFollowedReadOnly)
{
    const ScratchName scratch;
    SharedScaleState publisher (scratch.name.c_str());
    ASSERT_NE (publisher.data, nullptr);
    ASSERT_TRUE (publisher.writable);
    publisher.data->root = 2;
    publisher.data->sequence = 1;

    // Nobody but root may write it now; root may write anything, so as root the
    // instance under test runs as the user nobody.
    ASSERT_EQ (::fchmod (publisher.fd, 0444), 0);
    const auto* nobody = ::getpwnam ("nobody");

    if (::geteuid() == 0 && nobody == nullptr)
        GTEST_SKIP() << "running as root and there is no user 'nobody' to read the record as";

    // Uid and gid 0 are placeholders used only when not running as root, and then the child never
    // changes identity.
    const auto nobodyUid = nobody != nullptr ? nobody->pw_uid : uid_t (0);
    const auto nobodyGid = nobody != nullptr ? nobody->pw_gid : gid_t (0);

    // Exit codes of the child, each a check that failed.
    const char* const failures[] {
        "",
        "cannot become the user nobody",
        "the record cannot be had at all",
        "the instance counts as writable or as the record's creator",
        "the instance does not see the record as it was",
        "the instance does not follow a publish made through the other handle",
    };

    const auto pid = ::fork();
    ASSERT_NE (pid, -1);

    if (pid == 0)
    {
        // Groups go first, then gid, then uid, because once the uid is dropped the process may no
        // longer change its groups or gid.
        if (::geteuid() == 0
            && (::setgroups (0, nullptr) != 0 || ::setresgid (nobodyGid, nobodyGid, nobodyGid) != 0
                || ::setresuid (nobodyUid, nobodyUid, nobodyUid) != 0))
            ::_exit (1);

        const SharedScaleState reader (scratch.name.c_str());

        if (reader.data == nullptr)
            ::_exit (2);

        if (reader.writable || reader.createdSegment)
            ::_exit (3);

        if (reader.data->root != 2 || reader.data->sequence != 1)
            ::_exit (4);

        // The publisher's mapping was made before the mode changed and stays writable.
        publisher.data->root = 9;
        // The fence orders the root store before the sequence store, so a reader that sees
        // sequence 2 also sees root 9.
        std::atomic_thread_fence (std::memory_order_release);
        publisher.data->sequence = 2;

        if (reader.data->sequence != 2 || reader.data->root != 9)
            ::_exit (5);

        ::_exit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFEXITED (status)) << "the child ended with status " << status;
    const auto code = WEXITSTATUS (status);
    // The exit code indexes failures, giving one message per check. A code past the end of the
    // list reads as unexpected instead of indexing out of range.
    EXPECT_EQ (code, 0) << (code < (int) std::size (failures) ? failures[code] : "unexpected exit code");
    // The fork copies the publisher's MAP_SHARED mapping, so the child's write of 9 is visible in
    // the parent.
    EXPECT_EQ (publisher.data->root, 9) << "both map the same bytes";
}

TEST (SharedScaleState, TooSmallAnObjectCountsAsUnavailable)
{
    // All three sizes are below the record's 80 bytes. The object is made directly with 0600, not
    // through SharedScaleState.
    for (const off_t size : { off_t (0), off_t (8), off_t (79) })
    {
        const ScratchName scratch;
        const auto fd = ::shm_open (scratch.name.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_NE (fd, -1);
        ASSERT_EQ (::ftruncate (fd, size), 0);
        ::close (fd);

        const SharedScaleState state (scratch.name.c_str());
        EXPECT_EQ (state.data, nullptr) << size;
        EXPECT_EQ (state.fd, -1) << size;
        EXPECT_EQ (scratch.sizeOnDisk(), size) << "someone else's object is never resized";
    }
}

TEST (SharedScaleState, ChordNameStopsAtItsZeroOrItsEnd)
{
    SharedScaleData record {};
    std::memcpy (record.chordName, "_M7-0", 5);
    // Only the five characters are copied, and the zero-initialised rest supplies the terminator,
    // so the length is 5.
    EXPECT_EQ (chordNameLength (record), 5u);

    std::memset (record.chordName, 'x', sizeof (record.chordName));
    // With no zero byte anywhere, the length stops at the array's end, 34 bytes.
    EXPECT_EQ (chordNameLength (record), 34u);
}

// The instance every processor of the process follows is the record of the name the
// process chose (the test's own here): 80 bytes of shared memory under that name, and
// what is written through either side is read through the other.
TEST (SharedScaleState, TheProcessWideRecordIsTheNamedSharedObject)
{
    const auto* name = SharedScaleState::getProcessObjectName();
    // The process chose a name other than the real one, so this test writes to a record of its
    // own.
    ASSERT_STRNE (name, SharedScaleState::objectName) << "the tests follow a record of their own";

    auto& state = SharedScaleState::getInstance();
    ASSERT_NE (state.data, nullptr);
    ASSERT_TRUE (state.writable);

    const auto fd = ::shm_open (name, O_RDWR, 0);
    ASSERT_NE (fd, -1) << "no shared object named " << name;
    struct stat info {};
    ASSERT_EQ (::fstat (fd, &info), 0);
    EXPECT_EQ (info.st_size, 80);

    // A second, independent mapping of the same name, so each direction of a write can be checked
    // against the instance.
    auto* mapping = ::mmap (nullptr, sizeof (SharedScaleData), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close (fd);
    ASSERT_NE (mapping, MAP_FAILED);
    auto* other = static_cast<SharedScaleData*> (mapping);

    // Put back afterwards for the tests that run after this one in the same process.
    SharedScaleData saved;
    std::memcpy (&saved, state.data, sizeof (saved));

    // Picks a root different from the saved one, 8 if it was 7 and 7 otherwise, so equality proves
    // the write arrived.
    state.data->root = saved.root == 7 ? 8 : 7;
    EXPECT_EQ (other->root, state.data->root) << "a write through the instance reaches the named object";
    // XOR with a non-zero mask always changes chordMask, so the comparison cannot pass on the old
    // value.
    other->chordMask = (std::uint16_t) (saved.chordMask ^ 0x091);
    EXPECT_EQ (state.data->chordMask, saved.chordMask ^ 0x091) << "a write to the named object reaches the instance";

    std::memcpy (static_cast<void*> (state.data), &saved, sizeof (saved));
    ::munmap (mapping, sizeof (SharedScaleData));
}
