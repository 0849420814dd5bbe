/*
 * Passes single integers between two threads through a ring of atomic slots. push tests only the
 * slot at writeIndex and pop only the one at readIndex, so values leave in the order they entered.
 */
#include "player/midi/CVLockFreeQueue.h"

CVLockFreeQueue::CVLockFreeQueue(int32_t newCapacity, int32_t marker)
    : emptyMarker(marker)
    , capacity(newCapacity > 0 ? newCapacity : 1)
    , slots(new std::atomic<int32_t>[static_cast<size_t>(capacity)])
{
    for (int32_t i = 0; i < capacity; ++i)
        slots[static_cast<size_t>(i)].store(emptyMarker, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

CVLockFreeQueue::~CVLockFreeQueue() = default;

bool CVLockFreeQueue::push(int32_t value) noexcept
{
    // A stored marker would look like a free slot, and pop would stop there while later values
    // waited behind it.
    if (value == emptyMarker)
        return false;

    auto& slot = slots[static_cast<size_t>(writeIndex)];
    if (slot.load(std::memory_order_acquire) != emptyMarker)
        return false;

    slot.store(value, std::memory_order_release);
    // With capacity 4, index 3 is followed by 0.
    writeIndex = (writeIndex + 1) % capacity;
    return true;
}

bool CVLockFreeQueue::pop(int32_t& value) noexcept
{
    auto& slot = slots[static_cast<size_t>(readIndex)];
    const int32_t held = slot.load(std::memory_order_acquire);
    if (held == emptyMarker)
        return false;

    value = held;
    slot.store(emptyMarker, std::memory_order_release);
    readIndex = (readIndex + 1) % capacity;
    return true;
}
