#pragma once

// A fixed single-producer, single-consumer ring: one thread pushes, one other thread pops.
// The indices are advanced only by their owner (release on the store, acquire on the other
// side's load), so neither side locks or allocates. A push into a full ring answers false
// and the caller decides what is dropped.

#include <array>
#include <atomic>
#include <cstdint>

namespace shared_synth
{
template <typename T, uint32_t N>
class SpscRing
{
    static_assert(N >= 2 && (N & (N - 1)) == 0, "a power of two");

public:
    bool push(const T& item) noexcept
    {
        const uint32_t w = writeIndex.load(std::memory_order_relaxed);
        if (w - readIndex.load(std::memory_order_acquire) >= N)
            return false;
        items[w % N] = item;
        writeIndex.store(w + 1, std::memory_order_release);
        return true;
    }

    bool pop(T& item) noexcept
    {
        const uint32_t r = readIndex.load(std::memory_order_relaxed);
        if (r == writeIndex.load(std::memory_order_acquire))
            return false;
        item = items[r % N];
        readIndex.store(r + 1, std::memory_order_release);
        return true;
    }

    bool empty() const noexcept { return readIndex.load() == writeIndex.load(); }

private:
    std::array<T, N> items{};
    std::atomic<uint32_t> readIndex{0}, writeIndex{0};
};
} // namespace shared_synth
