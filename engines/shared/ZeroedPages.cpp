#include "engines/shared/ZeroedPages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <vector>

// Linux 5.14; older headers lack the name, older kernels answer EINVAL.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace shared_synth::ZeroedPages
{
namespace
{
struct Region
{
    const void* data;
    std::size_t bytes;
};

std::atomic<bool> played{false};

std::mutex& lock()
{
    static std::mutex m;
    return m;
}

// Every region held; the vector only grows or shrinks under the lock, off the audio thread.
std::vector<Region>& regions()
{
    static std::vector<Region> held;
    return held;
}

// Without the kernel's populate: one write per page that adds nothing to what the byte holds,
// atomic, so that a store of the audio thread into the same byte is never lost.
void touchEachPage(std::uintptr_t first, std::uintptr_t end, std::uintptr_t page) noexcept
{
    for (std::uintptr_t p = first; p < end; p += page)
        __atomic_fetch_or(reinterpret_cast<unsigned char*>(p), static_cast<unsigned char>(0),
                          __ATOMIC_RELAXED);
}
} // namespace

void add(const void* data, std::size_t bytes) noexcept
{
    if (data == nullptr || bytes == 0)
        return;
    const std::lock_guard<std::mutex> guard(lock());
    try
    {
        regions().push_back({data, bytes});
    }
    catch (...)
    {
        // Not listed: its pages are faulted in where they are first written, as before.
    }
}

void remove(const void* data) noexcept
{
    const std::lock_guard<std::mutex> guard(lock());
    auto& held = regions();
    const auto found =
        std::find_if(held.begin(), held.end(), [data](const Region& r) { return r.data == data; });
    if (found != held.end())
    {
        *found = held.back();
        held.pop_back();
    }
}

std::size_t populate() noexcept
{
    played.store(true);
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    static std::atomic<bool> kernelPopulates{true};
    const std::lock_guard<std::mutex> guard(lock());
    std::size_t covered = 0;
    for (const Region& r : regions())
    {
        const auto start = reinterpret_cast<std::uintptr_t>(r.data);
        const std::uintptr_t first = start & ~(page - 1);
        const std::uintptr_t end = (start + r.bytes + page - 1) & ~(page - 1);
        if (kernelPopulates.load(std::memory_order_relaxed) &&
            madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
        {
            covered += r.bytes;
            continue;
        }
        if (errno == EINVAL)
            kernelPopulates.store(false, std::memory_order_relaxed);
        touchEachPage(first, end, page);
        covered += r.bytes;
    }
    return covered;
}

std::size_t populateIfPlayed() noexcept
{
    return played.load() ? populate() : 0;
}
} // namespace shared_synth::ZeroedPages
