#pragma once

#include <array>
#include <string>

/** Counts the calls of the heap made on one thread while it lives: malloc, calloc,
    realloc and reallocarray, free (of anything but a null pointer), posix_memalign, aligned_alloc,
    memalign, valloc, and every form of operator new and delete. HeapCallCounter.cpp
    replaces these functions for the whole binary that links it, so whatever calls
    the heap inside the code under test (the framework's containers, which use malloc
    and realloc, the standard library, a loaded plug-in bundle) is seen where it
    happens.

    Link HeapCallCounter.cpp only into a binary of its own, never built with a
    sanitizer: the sanitizers replace the same functions.

    Threads: each thread's calls are counted apart; a counter is made, read and
    destroyed on the thread whose calls it counts.

        const HeapCallCounter heap;
        processor.processBlock (audio, midi);
        EXPECT_EQ (heap.count(), 0) << heap.describe();
*/
class HeapCallCounter final
{
public:
    HeapCallCounter() noexcept;

    /** The heap calls this thread has made since the counter was made. */
    int count() const noexcept;

    /** Which calls they were, as "2 malloc, 1 free", or "none". */
    std::string describe() const;

    enum Function
    {
        malloc, calloc, realloc, free, posixMemalign, alignedAlloc, memalign, valloc,
        operatorNew, operatorDelete, numFunctions
    };

    using Counts = std::array<int, numFunctions>;

private:
    Counts sinceStart() const noexcept;

    Counts atStart {};

    HeapCallCounter (const HeapCallCounter&) = delete;
    HeapCallCounter& operator= (const HeapCallCounter&) = delete;
};
