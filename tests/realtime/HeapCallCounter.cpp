// Every entry of the heap replaced for this binary: each call is counted on its own
// thread and handed to the C library's own allocator, so the program runs as it would
// without the count. The library's functions are reached by their internal names,
// which allocate nothing and take no lock of ours.

#include "HeapCallCounter.h"

#include <cerrno>
#include <cstddef>
#include <new>

// Declared by hand so that each replacement below can pass its call on to the C library without
// calling itself again; calling malloc from inside the replaced malloc would recurse into the
// counting version.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void __libc_free (void*);
}

namespace
{
    // Plain data in the executable's own thread-local block: reading it allocates
    // nothing, even on a thread's first heap call.
    thread_local HeapCallCounter::Counts callsOnThisThread {};

    // The enum value is the array index, so the order of the Function enum and of functionNames
    // must match. numFunctions is only the array's size and is never noted.
    inline void note (HeapCallCounter::Function function) noexcept
    {
        ++callsOnThisThread[(std::size_t) function];
    }

    // A zero size becomes one byte, so a zero-byte new still returns a distinct non-null pointer;
    // a null from the library becomes std::bad_alloc. The call counts once as operatorNew and
    // never also as malloc, because __libc_malloc bypasses the replaced malloc.
    void* allocateForNew (std::size_t size)
    {
        note (HeapCallCounter::operatorNew);

        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAlignedForNew (std::size_t size, std::align_val_t alignment)
    {
        note (HeapCallCounter::operatorNew);

        // The alignment goes first because memalign takes it before the size; a zero size is
        // raised to one byte here as well.
        if (auto* p = __libc_memalign (static_cast<std::size_t> (alignment), size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void freeForDelete (void* p) noexcept
    {
        // Deleting a null pointer is not counted, the same rule free follows, but the pointer is
        // still handed on.
        if (p != nullptr)
            note (HeapCallCounter::operatorDelete);

        __libc_free (p);
    }

    // Index i names counts[i] in describe, so this list follows the Function enum entry by entry.
    constexpr const char* functionNames[HeapCallCounter::numFunctions]
    {
        "malloc", "calloc", "realloc", "free", "posix_memalign", "aligned_alloc", "memalign", "valloc",
        "operator new", "operator delete"
    };
}

//==============================================================================
HeapCallCounter::HeapCallCounter() noexcept
    : atStart (callsOnThisThread)
{
}

// Subtracts entry by entry: with 10 mallocs at construction and 13 now, the malloc entry is 3.
// callsOnThisThread is thread-local, so this is meaningful only on the thread that made the
// counter.
HeapCallCounter::Counts HeapCallCounter::sinceStart() const noexcept
{
    Counts counts {};

    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = callsOnThisThread[i] - atStart[i];

    return counts;
}

// Every kind weighs one: a new followed by its delete gives 2, and a realloc gives 1.
int HeapCallCounter::count() const noexcept
{
    int total = 0;

    for (const auto n : sinceStart())
        total += n;

    return total;
}

std::string HeapCallCounter::describe() const
{
    const auto counts = sinceStart();
    std::string text;

    // Non-zero entries appear in enum order with a comma only between them, so 2 malloc calls and
    // 1 free give "2 malloc, 1 free".
    for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] != 0)
            text += (text.empty() ? "" : ", ") + std::to_string (counts[i]) + " " + functionNames[i];

    return text.empty() ? "none" : text;
}

//==============================================================================
extern "C" void* malloc (std::size_t size) noexcept
{
    // The call is noted before it is passed on, so a failed allocation still counts.
    note (HeapCallCounter::malloc);
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    note (HeapCallCounter::calloc);
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    note (HeapCallCounter::realloc);
    return __libc_realloc (p, size);
}

// Counted as realloc even when it fails. count > SIZE_MAX / size is exactly the case where count *
// size would wrap. On a 64-bit system with size 16, a count of 2^60 is refused with ENOMEM. A zero
// size skips the test, which also avoids dividing by zero.
extern "C" void* reallocarray (void* p, std::size_t count, std::size_t size) noexcept
{
    note (HeapCallCounter::realloc);

    if (size != 0 && count > static_cast<std::size_t> (-1) / size)
    {
        errno = ENOMEM;
        return nullptr;
    }

    return __libc_realloc (p, count * size);
}

extern "C" void free (void* p) noexcept
{
    if (p != nullptr)
        note (HeapCallCounter::free);

    __libc_free (p);
}

extern "C" int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    note (HeapCallCounter::posixMemalign);

    // The alignment must be a power of two no smaller than a pointer. 24 fails because 24 & 23 is
    // 16; 8 passes where pointers are 8 bytes. An error is returned as the result and *result is
    // left untouched.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    // Passed to memalign unchecked; unlike posix_memalign, no argument is validated here.
    note (HeapCallCounter::alignedAlloc);
    return __libc_memalign (alignment, size);
}

extern "C" void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    note (HeapCallCounter::memalign);
    return __libc_memalign (alignment, size);
}

extern "C" void* valloc (std::size_t size) noexcept
{
    note (HeapCallCounter::valloc);
    return __libc_valloc (size);
}

//==============================================================================
void* operator new (std::size_t size)                                       { return allocateForNew (size); }
void* operator new[] (std::size_t size)                                     { return allocateForNew (size); }
// The nothrow forms run the throwing path and turn its bad_alloc into a null result, so a failed
// attempt is still counted once.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept       { try { return allocateForNew (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept     { try { return allocateForNew (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                   { return allocateAlignedForNew (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                 { return allocateAlignedForNew (size, a); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept   { try { return allocateAlignedForNew (size, a); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept { try { return allocateAlignedForNew (size, a); } catch (...) { return nullptr; } }
// Each delete form ignores the size and alignment it is given and frees through the one path, so
// each counts as operatorDelete.
void operator delete (void* p) noexcept                                     { freeForDelete (p); }
void operator delete[] (void* p) noexcept                                   { freeForDelete (p); }
void operator delete (void* p, std::size_t) noexcept                        { freeForDelete (p); }
void operator delete[] (void* p, std::size_t) noexcept                      { freeForDelete (p); }
void operator delete (void* p, std::align_val_t) noexcept                   { freeForDelete (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                 { freeForDelete (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept      { freeForDelete (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept    { freeForDelete (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept              { freeForDelete (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept            { freeForDelete (p); }
