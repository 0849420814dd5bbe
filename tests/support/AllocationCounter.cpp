/*
 * Replaces the global operator new and delete with versions that forward to malloc and free and
 * count allocations on the way. Every form of new goes through one helper, which checks a
 * process-wide switch and a switch of the calling thread; each has its own counter, so an
 * allocation may enter both. Freeing is not counted.
 */
#include "tests/support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> countingEverywhere{false};
std::atomic<int> everywhereCount{0};
thread_local bool countingThisThread = false;
std::atomic<int> perThreadCount{0};

// Counts before calling malloc, so a failed request counts too. Nothing here may use new, which
// would re-enter this function.
void* allocate(std::size_t size) noexcept
{
    if (countingEverywhere.load(std::memory_order_relaxed))
        everywhereCount.fetch_add(1, std::memory_order_relaxed);
    if (countingThisThread)
        perThreadCount.fetch_add(1, std::memory_order_relaxed);
    // A zero-size request must still yield a distinct pointer, so that null means failure alone.
    return std::malloc(size == 0 ? 1 : size);
}

void* allocateOrThrow(std::size_t size)
{
    if (void* p = allocate(size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void AllocationCounter::start() noexcept
{
    // Zeroed before the switch goes on, so that no counted allocation is wiped.
    everywhereCount.store(0);
    countingEverywhere.store(true);
}

int AllocationCounter::stop() noexcept
{
    countingEverywhere.store(false);
    return everywhereCount.load();
}

void AllocationCounter::startOnThisThread() noexcept
{
    countingThisThread = true;
}

void AllocationCounter::stopOnThisThread() noexcept
{
    countingThisThread = false;
}

int AllocationCounter::threadCount() noexcept
{
    return perThreadCount.load();
}

// Separate from startOnThisThread because the count is shared: a thread that joins must not erase
// what others have counted.
void AllocationCounter::resetThreadCount() noexcept
{
    perThreadCount.store(0);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return allocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop
