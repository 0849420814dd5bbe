#pragma once

// The note and event queue between an engine's MIDI entry and its render: events with
// their sample offsets, queued by processEvents and delivered in queue order between the
// synthesis core's render steps.
//
// Capacity is fixed at construction (the only allocation). The count never reaches the
// capacity: the last entry takes every excess event and is never delivered, so a flood of
// events can neither overrun the queue nor push out the events already queued.
//
// Threads: the audio thread only (processEvents and the render run there, one after the
// other); construction on the message thread.

#include <cstddef>
#include <cstdint>
#include <vector>

class BoundedEventQueue
{
public:
    struct Event
    {
        int32_t note = 0;
        int32_t velocity = 0;
        int32_t channel = 0;
        int32_t offset = 0; // sample offset within the block
    };

    // capacity: 2 or more.
    explicit BoundedEventQueue(int32_t capacity);

    // Zeroes every entry and empties the queue.
    void reset() noexcept;
    // Empties the queue; events not delivered are dropped.
    void clear() noexcept
    {
        count = 0;
        readPosition = 0;
    }

    void push(int32_t note, int32_t velocity, int32_t channel, int32_t offset) noexcept;

    // The next event in queue order whose offset is at most position, or null (the queue
    // is delivered up to its first later event).
    const Event* nextDue(int32_t position) noexcept
    {
        if (readPosition >= count || entries[static_cast<size_t>(readPosition)].offset > position)
            return nullptr;
        return &entries[static_cast<size_t>(readPosition++)];
    }

    int32_t size() const noexcept { return count; }
    int32_t capacity() const noexcept { return static_cast<int32_t>(entries.size()); }
    // Entry i as stored, 0 .. capacity - 1 (the last one holds the newest excess event).
    const Event& entry(int32_t i) const noexcept { return entries[static_cast<size_t>(i)]; }

private:
    std::vector<Event> entries;
    int32_t count = 0;
    int32_t readPosition = 0;
};
