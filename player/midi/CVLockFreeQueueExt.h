#pragma once

// The record form of CVLockFreeQueue: records of a fixed number k of 32-bit integers,
// pushed and popped whole, in a ring measured in integers (a record may wrap from the last
// slot to the first). The producer fills a record's slots in order and the consumer frees
// them in order, so the consumer, which reads a record only when all k slots are taken,
// never sees one half-written. No integer of a record may equal the empty marker.

#include <atomic>
#include <cstdint>
#include <memory>

class CVLockFreeQueueExt
{
public:
    CVLockFreeQueueExt(int32_t recordLength, int32_t capacity, int32_t emptyMarker);
    virtual ~CVLockFreeQueueExt();

    // Producer side: record points at recordLength integers. False, with nothing written,
    // when any of them is the marker or the ring lacks room for the whole record.
    bool push(const int32_t* record) noexcept;

    // Consumer side: out has room for recordLength integers; untouched when no complete
    // record is waiting.
    bool pop(int32_t* out) noexcept;

    int32_t getRecordLength() const noexcept { return recordLength; }
    int32_t getCapacity() const noexcept { return capacity; }
    int32_t getEmptyMarker() const noexcept { return emptyMarker; }

private:
    size_t slotAt(int32_t start, int32_t offset) const noexcept
    {
        return static_cast<size_t>((start + offset) % capacity);
    }

    const int32_t recordLength;
    const int32_t emptyMarker;
    const int32_t capacity;
    std::unique_ptr<std::atomic<int32_t>[]> slots;
    int32_t readIndex = 0;  // consumer only
    int32_t writeIndex = 0; // producer only

    CVLockFreeQueueExt(const CVLockFreeQueueExt&) = delete;
    CVLockFreeQueueExt& operator=(const CVLockFreeQueueExt&) = delete;
};
