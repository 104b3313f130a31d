#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

/** The machine-wide scale record that a publisher program writes and every plug-in
    instance follows. 80 bytes, native byte order; the publisher writes every other
    field first and `sequence` last, so a reader that sees a new `sequence` also
    sees the fields that belong to it (a torn read is repaired by the next change).
*/
struct SharedScaleData
{
    static constexpr std::size_t chordNameSize = 34;
    static constexpr std::int32_t reservedWordOnCreation = 12000;

    std::uint64_t sequence;
    std::int32_t root;
    std::int32_t scaleClass;
    std::int32_t chordRoot;
    std::uint16_t chordMask;
    char chordName[chordNameSize];
    std::int32_t reservedWord;
    std::uint8_t reservedTail[20];
};

static_assert (std::is_trivially_copyable_v<SharedScaleData>);
static_assert (std::is_standard_layout_v<SharedScaleData>);
static_assert (sizeof (SharedScaleData) == 80);
static_assert (offsetof (SharedScaleData, sequence) == 0);
static_assert (offsetof (SharedScaleData, root) == 8);
static_assert (offsetof (SharedScaleData, scaleClass) == 12);
static_assert (offsetof (SharedScaleData, chordRoot) == 16);
static_assert (offsetof (SharedScaleData, chordMask) == 20);
static_assert (offsetof (SharedScaleData, chordName) == 22);
static_assert (offsetof (SharedScaleData, reservedWord) == 56);
static_assert (offsetof (SharedScaleData, reservedTail) == 60);

/** The chord-type text of a record: up to its first zero byte and never past the
    end of its field, whatever a publisher left there. */
inline std::size_t chordNameLength (const SharedScaleData& record) noexcept
{
    std::size_t length = 0;

    while (length < SharedScaleData::chordNameSize && record.chordName[length] != 0)
        ++length;

    return length;
}

/** Opens, or creates and initialises, the shared record and maps it.

    One instance per process through getInstance(), built on first use from whichever
    thread gets there first; the mapping lasts until the process ends and is only read
    afterwards. `data` is null when the record cannot be had, and every reader then
    works from its own settings. Other instances (with another object name) exist only
    in tests and in the publisher tool; a test process may also give getInstance()
    a private name of its own (useProcessObjectName()).

    A record this instance creates gets `creationMode` (readable and writable by every
    user) whatever the process umask. An existing record that this user may not write
    is mapped read-only and followed all the same: `writable` is then false, and
    nothing may be written through `data` (a write would fault).
*/
class SharedScaleState
{
public:
    static constexpr const char* objectName = "/CorvaneSharedState";
    static constexpr std::size_t recordSize = sizeof (SharedScaleData);
    static constexpr mode_t creationMode = 0666;

    static SharedScaleState& getInstance()
    {
        static SharedScaleState instance (processObjectName());
        return instance;
    }

    /** Names the record that getInstance() opens, instead of objectName. Only a test
        process calls this, before anything calls getInstance(), to follow a private
        record that nothing else on the machine sees; the name must outlive the process's
        use of the record. The plug-ins and tools never call it. */
    static void useProcessObjectName (const char* name) noexcept
    {
        processObjectName() = name;
    }

    static const char* getProcessObjectName() noexcept
    {
        return processObjectName();
    }

    explicit SharedScaleState (const char* name = objectName)
    {
        auto canWrite = true;
        fd = ::shm_open (name, O_RDWR, 0);

        if (fd == -1 && errno == ENOENT)
        {
            fd = ::shm_open (name, O_RDWR | O_CREAT | O_EXCL, creationMode);

            if (fd != -1)
            {
                createdSegment = true;

                // The mode asked for above is cut by the umask; every user must be
                // able to read and write the record, so it is set explicitly.
                if (::fchmod (fd, creationMode) != 0 || ::ftruncate (fd, (off_t) recordSize) != 0)
                {
                    abandon (name);
                    return;
                }
            }
            else if (errno == EEXIST)
            {
                // Someone else created it between our two calls.
                fd = ::shm_open (name, O_RDWR, 0);
            }
        }

        // A record this user may not write (another user's, made with a narrower
        // mode) is still followed: reading it needs no write access.
        if (fd == -1 && errno == EACCES)
        {
            fd = ::shm_open (name, O_RDONLY, 0);
            canWrite = false;
        }

        if (fd == -1)
            return;

        // An object made by some other program may be shorter than the record: mapping
        // it would succeed and the first read past its end would kill the process.
        // Such an object counts as unavailable, and it is not ours to resize.
        struct stat info {};

        if (::fstat (fd, &info) != 0 || info.st_size < (off_t) recordSize)
        {
            abandon (name);
            return;
        }

        auto* mapping = ::mmap (nullptr, recordSize, canWrite ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd, 0);

        if (mapping == MAP_FAILED)
        {
            abandon (name);
            return;
        }

        data = static_cast<SharedScaleData*> (mapping);
        writable = canWrite;

        if (createdSegment)
        {
            std::memset (static_cast<void*> (data), 0, recordSize);
            data->reservedWord = SharedScaleData::reservedWordOnCreation;
        }
    }

    ~SharedScaleState()
    {
        if (data != nullptr)
        {
            ::munmap (data, recordSize);
            data = nullptr;
        }

        if (fd != -1)
        {
            ::close (fd);
            fd = -1;
        }
    }

    SharedScaleData* data = nullptr;
    int fd = -1;
    bool createdSegment = false;
    bool writable = false;   // false: `data` is a read-only mapping (or null)

private:
    static const char*& processObjectName() noexcept
    {
        static const char* name = objectName;
        return name;
    }

    void abandon (const char* name)
    {
        ::close (fd);
        fd = -1;

        if (createdSegment)
            ::shm_unlink (name);
    }

    SharedScaleState (const SharedScaleState&) = delete;
    SharedScaleState& operator= (const SharedScaleState&) = delete;
};
