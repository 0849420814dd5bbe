#include "tests/support/MallocCounter.h"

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
thread_local bool countingThisThread = false;
std::atomic<int> perThreadCount{0};

void count() noexcept
{
    if (countingThisThread)
        perThreadCount.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

void MallocCounter::startOnThisThread() noexcept
{
    countingThisThread = true;
}

void MallocCounter::stopOnThisThread() noexcept
{
    countingThisThread = false;
}

int MallocCounter::threadCount() noexcept
{
    return perThreadCount.load();
}

void MallocCounter::resetThreadCount() noexcept
{
    perThreadCount.store(0);
}

// Exported whatever the build's default: found before the C library's by every file.
#define MALLOC_COUNTER_EXPORT __attribute__((visibility("default")))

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
        if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }
}
