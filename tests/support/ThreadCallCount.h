#pragma once

// The counting half of a test's replacements of C library functions: calls made on the
// threads that switched counting on, summed over all of them. Tag keeps the counts of
// different replacements apart. Only for static libraries linked into a program: the
// thread-local flag is then in the program's own block, which a replacement of malloc may
// read without the dynamic linker allocating.

#include <atomic>

template <typename Tag>
class ThreadCallCount
{
public:
    static void startOnThisThread() noexcept { counting = true; }
    static void stopOnThisThread() noexcept { counting = false; }
    static int threadCount() noexcept { return calls.load(); }
    static void resetThreadCount() noexcept { calls.store(0); }

    // From the replacements, on any thread.
    static void count() noexcept
    {
        if (counting)
            calls.fetch_add(1, std::memory_order_relaxed);
    }

private:
    static inline thread_local bool counting = false;
    static inline std::atomic<int> calls{0};
};
