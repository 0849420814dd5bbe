/*
 * Replaces POSIX functions that can block a thread with versions that count the call and then
 * forward it to the C library. The dynamic linker binds callers to these definitions ahead of the
 * C library's, and each one finds the function it hides through next() and keeps the address in an
 * atomic of its own. The counting itself lives in ThreadCallCount: a flag per thread decides
 * whether a call counts, and one total is shared by all threads. The WaitCounter functions switch
 * that flag, and read or clear that total.
 */
#include "tests/support/WaitCounter.h"
#include "tests/support/ThreadCallCount.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

namespace
{
using Calls = ThreadCallCount<struct WaitCalls>;

// Runs inside the replaced functions, so it must not lock, wait or sleep itself: a call to one of
// them from here would come back here without end.
void count() noexcept
{
    Calls::count();
}

// The C library's function of that name, looked up on first use (the C library's own locks
// do not come back here). Threads racing on the first call each look it up and store the
// same address; the cache is atomic so that this is no data race.
template <typename Function>
Function next(std::atomic<Function>& cache, const char* name) noexcept
{
    Function function = cache.load(std::memory_order_relaxed);
    if (function == nullptr)
    {
        // RTLD_NEXT searches the objects loaded after the one this code is in; a default lookup
        // would find the replacement again and recurse.
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cache.store(function, std::memory_order_relaxed);
    }
    return function;
}
} // namespace

// The flag does not nest: one stop ends counting however many starts came before.
void WaitCounter::startOnThisThread() noexcept
{
    Calls::startOnThisThread();
}

void WaitCounter::stopOnThisThread() noexcept
{
    Calls::stopOnThisThread();
}

// The number of calls counted, not of threads.
int WaitCounter::threadCount() noexcept
{
    return Calls::threadCount();
}

// Clears the total of all threads but leaves their flags alone, so a thread that was counting goes
// on from zero.
void WaitCounter::resetThreadCount() noexcept
{
    Calls::resetThreadCount();
}

// Exported (default visibility) whatever the build's default: the replacements must be found
// before the C library's by every file of the process.
#define WAIT_COUNTER_EXPORT __attribute__((visibility("default")))

extern "C"
{
    WAIT_COUNTER_EXPORT int pthread_mutex_lock(pthread_mutex_t* mutex)
    {
        // std::atomic's constructor is constexpr, so this static is set up before the program runs
        // and needs no guard on the first call; a guard could itself take a lock.
        static std::atomic<int (*)(pthread_mutex_t*)> real{nullptr};
        // Counted before forwarding and whether or not the mutex is free: three uncontended locks
        // on a counting thread add 3.
        count();
        return next(real, "pthread_mutex_lock")(mutex);
    }

    WAIT_COUNTER_EXPORT int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        static std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*)> real{nullptr};
        count();
        return next(real, "pthread_cond_wait")(condition, mutex);
    }

    WAIT_COUNTER_EXPORT int pthread_cond_timedwait(pthread_cond_t* condition,
                                                   pthread_mutex_t* mutex,
                                                   const struct timespec* until)
    {
        static std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)> real{
            nullptr};
        count();
        return next(real, "pthread_cond_timedwait")(condition, mutex, until);
    }

    WAIT_COUNTER_EXPORT int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
    {
        static std::atomic<int (*)(pthread_rwlock_t*)> real{nullptr};
        count();
        return next(real, "pthread_rwlock_rdlock")(lock);
    }

    WAIT_COUNTER_EXPORT int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
    {
        static std::atomic<int (*)(pthread_rwlock_t*)> real{nullptr};
        count();
        return next(real, "pthread_rwlock_wrlock")(lock);
    }

    WAIT_COUNTER_EXPORT int sem_wait(sem_t* semaphore)
    {
        static std::atomic<int (*)(sem_t*)> real{nullptr};
        count();
        return next(real, "sem_wait")(semaphore);
    }

    WAIT_COUNTER_EXPORT int sem_timedwait(sem_t* semaphore, const struct timespec* until)
    {
        static std::atomic<int (*)(sem_t*, const struct timespec*)> real{nullptr};
        count();
        return next(real, "sem_timedwait")(semaphore, until);
    }

    WAIT_COUNTER_EXPORT int nanosleep(const struct timespec* duration, struct timespec* remaining)
    {
        static std::atomic<int (*)(const struct timespec*, struct timespec*)> real{nullptr};
        count();
        return next(real, "nanosleep")(duration, remaining);
    }

    WAIT_COUNTER_EXPORT int usleep(useconds_t microseconds)
    {
        static std::atomic<int (*)(useconds_t)> real{nullptr};
        count();
        return next(real, "usleep")(microseconds);
    }
    WAIT_COUNTER_EXPORT int pthread_mutex_timedlock(pthread_mutex_t* mutex,
                                                    const struct timespec* until)
    {
        static std::atomic<int (*)(pthread_mutex_t*, const struct timespec*)> real{nullptr};
        count();
        return next(real, "pthread_mutex_timedlock")(mutex, until);
    }

    // The caller names the clock. The C++ library's timed waits on the steady clock may come
    // through these clock variants, so counting only the plain timed functions could miss them.
    WAIT_COUNTER_EXPORT int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock,
                                                    const struct timespec* until)
    {
        static std::atomic<int (*)(pthread_mutex_t*, clockid_t, const struct timespec*)> real{
            nullptr};
        count();
        return next(real, "pthread_mutex_clocklock")(mutex, clock, until);
    }

    WAIT_COUNTER_EXPORT int pthread_cond_clockwait(pthread_cond_t* condition,
                                                   pthread_mutex_t* mutex, clockid_t clock,
                                                   const struct timespec* until)
    {
        static std::atomic<int (*)(pthread_cond_t*, pthread_mutex_t*, clockid_t,
                                   const struct timespec*)>
            real{nullptr};
        count();
        return next(real, "pthread_cond_clockwait")(condition, mutex, clock, until);
    }

    WAIT_COUNTER_EXPORT int sem_clockwait(sem_t* semaphore, clockid_t clock,
                                          const struct timespec* until)
    {
        static std::atomic<int (*)(sem_t*, clockid_t, const struct timespec*)> real{nullptr};
        count();
        return next(real, "sem_clockwait")(semaphore, clock, until);
    }

    // With TIMER_ABSTIME in flags, duration is a point in time, not a length. Errors come back as
    // the return value and not in errno, so the result is passed on unchanged.
    WAIT_COUNTER_EXPORT int clock_nanosleep(clockid_t clock, int flags,
                                            const struct timespec* duration,
                                            struct timespec* remaining)
    {
        static std::atomic<int (*)(clockid_t, int, const struct timespec*, struct timespec*)> real{
            nullptr};
        count();
        return next(real, "clock_nanosleep")(clock, flags, duration, remaining);
    }
}
