#pragma once

// An array that starts as zeros without anyone writing them. A large one (the delay and chorus
// lines, whole voice pools) comes straight from the system as untouched pages, which cost
// neither time nor resident memory until a sample is stored into them; a small one from calloc.
// Writing zeros into every page at construction made an instance's start spend most of its time
// in page faults, and kept lines that never sound resident.
//
// Every array is listed in ZeroedPages, whose populate faults the pages in off the audio thread
// before the engine plays.
//
// Life: allocate() and release() off the audio thread; the elements are read and written from
// any thread as the owner's own rules allow. Not copyable; movable.

#include "engines/shared/ZeroedPages.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <utility>

namespace shared_synth
{

template <typename T>
class ZeroedArray
{
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "the elements must be valid as all-zero bytes and need no destructor");

public:
    // From this size on the pages come from mmap: below it, calloc's own heap is cheaper.
    static constexpr size_t kMappedBytes = size_t(64) << 10;

    ZeroedArray() = default;
    ~ZeroedArray() { release(); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    ZeroedArray(ZeroedArray&& other) noexcept { swap(other); }
    ZeroedArray& operator=(ZeroedArray&& other) noexcept
    {
        if (this != &other)
        {
            release();
            swap(other);
        }
        return *this;
    }

    // count zeroed elements, replacing what was held. False (and empty) when the memory could
    // not be had or count is 0.
    bool allocate(size_t count) noexcept
    {
        release();
        if (count == 0 || count > static_cast<size_t>(-1) / sizeof(T))
            return false;
        const size_t bytes = count * sizeof(T);
        void* p = nullptr;
        if (bytes >= kMappedBytes)
        {
            p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return false;
            mapped = true;
        }
        else
        {
            p = std::calloc(count, sizeof(T));
            if (p == nullptr)
                return false;
            mapped = false;
        }
        data = static_cast<T*>(p);
        length = count;
        ZeroedPages::add(p, bytes);
        return true;
    }

    void release() noexcept
    {
        if (data != nullptr)
        {
            ZeroedPages::remove(data);
            if (mapped)
                ::munmap(data, length * sizeof(T));
            else
                std::free(data);
        }
        data = nullptr;
        length = 0;
        mapped = false;
    }

    T* get() const noexcept { return data; }
    size_t size() const noexcept { return length; }
    explicit operator bool() const noexcept { return data != nullptr; }
    T& operator[](size_t i) const noexcept { return data[i]; }

    void swap(ZeroedArray& other) noexcept
    {
        std::swap(data, other.data);
        std::swap(length, other.length);
        std::swap(mapped, other.mapped);
    }

private:
    T* data = nullptr;
    size_t length = 0;
    bool mapped = false;
};

} // namespace shared_synth
