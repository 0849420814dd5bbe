#pragma once

// Single-producer, single-consumer rings without a count: a slot holding the empty marker
// is free, any other value is a payload. The two threads hand slots to each other through
// that marker alone, so neither ever reads the other's index. Every slot is an aligned
// 32-bit atomic; the producer stores payloads with release order and the consumer loads
// them with acquire order (and the reverse for the marker it writes back), which is all
// the hand-over needs on a weakly ordered processor.
//
// push and pop never allocate, lock or wait: they are bounded loops that return at once
// when the ring is full or empty, so the audio thread may use either side.

#include <atomic>
#include <cstdint>
#include <memory>

class CVLockFreeQueue
{
public:
    // Allocates capacity slots (every one usable) and fills them with the marker.
    CVLockFreeQueue(int32_t capacity, int32_t emptyMarker);
    virtual ~CVLockFreeQueue();

    // Producer side. False (nothing stored) for the marker value or a full ring.
    bool push(int32_t value) noexcept;

    // Consumer side. False, with value untouched, when the ring is empty.
    bool pop(int32_t& value) noexcept;

    int32_t getCapacity() const noexcept { return capacity; }
    int32_t getEmptyMarker() const noexcept { return emptyMarker; }

private:
    const int32_t emptyMarker;
    const int32_t capacity;
    std::unique_ptr<std::atomic<int32_t>[]> slots;
    int32_t readIndex = 0;  // consumer only
    int32_t writeIndex = 0; // producer only

    CVLockFreeQueue(const CVLockFreeQueue&) = delete;
    CVLockFreeQueue& operator=(const CVLockFreeQueue&) = delete;
};
