/*
 * Replaces the global operator new and delete with malloc and free, and counts allocations while
 * an atomic flag is set.
 */
#include "tests/engines/solvane/plugin/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<bool> counting{false};
std::atomic<int> count{0};
} // namespace

void AllocationCounter::start() noexcept
{
    // The total is cleared before counting opens, so an allocation on another thread is not wiped.
    count.store(0);
    counting.store(true);
}

int AllocationCounter::stop() noexcept
{
    counting.store(false);
    return count.load();
}

void* operator new(std::size_t size)
{
    if (counting.load())
        count.fetch_add(1);
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
