#include "engines/dovrel/synth/DovrelInstanceMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define WAVORIUM_DOVREL_LEAK_CHECKED 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define WAVORIUM_DOVREL_LEAK_CHECKED 1
#endif
#ifdef WAVORIUM_DOVREL_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif

namespace dovrel
{

namespace
{
constexpr std::size_t kLargePage = std::size_t(2) << 20;

std::size_t pageRounded(std::size_t bytes) noexcept
{
    constexpr std::size_t page = 4096;
    return (bytes + page - 1) & ~(page - 1);
}

// The leak checker scans the heap, not mappings of our own: the objects placed in a block own
// heap memory, which it would otherwise report as lost while the instance still lives.
void* watched(void* p, std::size_t length) noexcept
{
#ifdef WAVORIUM_DOVREL_LEAK_CHECKED
    __lsan_register_root_region(p, length);
#else
    (void)length;
#endif
    return p;
}

void unwatch(void* p, std::size_t length) noexcept
{
#ifdef WAVORIUM_DOVREL_LEAK_CHECKED
    __lsan_unregister_root_region(p, length);
#else
    (void)p;
    (void)length;
#endif
}
} // namespace

void* allocateInstanceMemory(std::size_t bytes)
{
    const std::size_t length = pageRounded(bytes == 0 ? 1 : bytes);
    if (length < kLargePage)
    {
        void* p =
            ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return watched(p, length);
    }

    // Over-map by one large page, then hand the slack on both sides back, so that the block
    // starts on a large-page boundary.
    const std::size_t reserved = length + kLargePage;
    void* raw =
        ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start)
        ::munmap(raw, aligned - start);
    const std::uintptr_t end = start + reserved;
    if (end > aligned + length)
        ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Advice only: without large pages the block works the same, page by page.
    ::madvise(p, length, MADV_HUGEPAGE);
#endif
    return watched(p, length);
}

void releaseInstanceMemory(void* p, std::size_t bytes) noexcept
{
    if (p == nullptr)
        return;
    const std::size_t length = pageRounded(bytes == 0 ? 1 : bytes);
    unwatch(p, length);
    ::munmap(p, length);
}
} // namespace dovrel
