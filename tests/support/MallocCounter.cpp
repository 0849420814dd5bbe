/*
 * Defines the C allocation functions in the test program itself, each counting the call and then
 * handing it to the C library's internal entry. The counting, with its switch per thread, is
 * delegated to ThreadCallCount, which the MallocCounter functions expose to tests.
 */
#include "tests/support/MallocCounter.h"
#include "tests/support/ThreadCallCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

// The C library's own entries, which the replacements forward to.
extern "C"
{
    void* __libc_malloc(std::size_t size);
    void* __libc_calloc(std::size_t count, std::size_t size);
    void* __libc_realloc(void* p, std::size_t size);
    void* __libc_memalign(std::size_t alignment, std::size_t size);
}

namespace
{
using Calls = ThreadCallCount<struct MallocCalls>;

// Runs inside malloc, so nothing it reaches may allocate: that would come back here without end.
void count() noexcept
{
    Calls::count();
}
} // namespace

void MallocCounter::startOnThisThread() noexcept
{
    Calls::startOnThisThread();
}

void MallocCounter::stopOnThisThread() noexcept
{
    Calls::stopOnThisThread();
}

int MallocCounter::threadCount() noexcept
{
    return Calls::threadCount();
}

void MallocCounter::resetThreadCount() noexcept
{
    Calls::resetThreadCount();
}

// Exported whatever the build's default: found before the C library's by every file.
#define MALLOC_COUNTER_EXPORT __attribute__((visibility("default")))

// C linkage keeps the names unmangled, without which these would not take the place of the
// library's functions.
extern "C"
{
    MALLOC_COUNTER_EXPORT void* malloc(std::size_t size)
    {
        count();
        return __libc_malloc(size);
    }

    MALLOC_COUNTER_EXPORT void* calloc(std::size_t n, std::size_t size)
    {
        count();
        return __libc_calloc(n, size);
    }

    // Counts as one call, even when it only shrinks a block.
    MALLOC_COUNTER_EXPORT void* realloc(void* p, std::size_t size)
    {
        count();
        return __libc_realloc(p, size);
    }

    MALLOC_COUNTER_EXPORT void* memalign(std::size_t alignment, std::size_t size)
    {
        count();
        return __libc_memalign(alignment, size);
    }

    MALLOC_COUNTER_EXPORT void* aligned_alloc(std::size_t alignment, std::size_t size)
    {
        count();
        return __libc_memalign(alignment, size);
    }

    MALLOC_COUNTER_EXPORT int posix_memalign(void** out, std::size_t alignment, std::size_t size)
    {
        count();
        // The alignment must be a power of two and a multiple of the pointer size: 24 & 23 is 16,
        // so 24 is refused, while 16 & 15 is 0. Errors come back as the result, and *out is
        // written only on success.
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
