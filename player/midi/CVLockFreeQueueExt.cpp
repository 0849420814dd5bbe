/*
 * Passes fixed-length integer records between two threads through a ring of atomic slots. push and
 * pop first test every slot the record covers, then copy, then advance their own index by
 * recordLength.
 */
#include "player/midi/CVLockFreeQueueExt.h"

CVLockFreeQueueExt::CVLockFreeQueueExt(int32_t length, int32_t newCapacity, int32_t marker)
    : recordLength(length > 0 ? length : 1)
    , emptyMarker(marker)
    , capacity(newCapacity > 0 ? newCapacity : 1)
    , slots(new std::atomic<int32_t>[static_cast<size_t>(capacity)])
{
    for (int32_t i = 0; i < capacity; ++i)
        slots[static_cast<size_t>(i)].store(emptyMarker, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

CVLockFreeQueueExt::~CVLockFreeQueueExt() = default;

bool CVLockFreeQueueExt::push(const int32_t* record) noexcept
{
    // A record longer than the ring can never fit.
    if (recordLength > capacity)
        return false;

    // Tests the whole record before storing any of it, so a refused push leaves the ring and
    // writeIndex as they were.
    for (int32_t i = 0; i < recordLength; ++i)
    {
        if (record[i] == emptyMarker)
            return false;
        if (slots[slotAt(writeIndex, i)].load(std::memory_order_acquire) != emptyMarker)
            return false;
    }

    for (int32_t i = 0; i < recordLength; ++i)
        slots[slotAt(writeIndex, i)].store(record[i], std::memory_order_release);

    // With capacity 8 and length 3, a record at 6 fills slots 6, 7 and 0, and the next starts at
    // 1.
    writeIndex = (writeIndex + recordLength) % capacity;
    return true;
}

bool CVLockFreeQueueExt::pop(int32_t* out) noexcept
{
    if (recordLength > capacity)
        return false;

    for (int32_t i = 0; i < recordLength; ++i)
        if (slots[slotAt(readIndex, i)].load(std::memory_order_acquire) == emptyMarker)
            return false;

    for (int32_t i = 0; i < recordLength; ++i)
    {
        auto& slot = slots[slotAt(readIndex, i)];
        out[i] = slot.load(std::memory_order_acquire);
        // Copied out first: once the marker is stored, the producer may reuse the slot.
        slot.store(emptyMarker, std::memory_order_release);
    }

    readIndex = (readIndex + recordLength) % capacity;
    return true;
}
