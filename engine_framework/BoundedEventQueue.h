#pragma once

// The note and event queue between an engine's MIDI entry and its render: events with
// their sample offsets, queued by processEvents and delivered in queue order between the
// synthesis core's render steps.
//
// An entry is a note (status 0: note and velocity, velocity 0 a note-off, note -1 all notes
// off, note kAllSoundOff all sound off) or any other channel message held while the engine's
// state belongs to a program change (status, data 1 in note, data 2 in velocity), to be applied
// in its place in order.
//
// Capacity is fixed at construction (the only allocation). The count never reaches the
// capacity: when the queue is full the newest event is dropped (it lands in the last entry,
// which is never delivered) and counted, so a flood of events can neither overrun the queue
// nor push out the events already queued.
//
// A render that has to keep the core out (whole-program work is under way) holds what it
// has not delivered for the next render, at its start, instead of dropping it: no note-off
// and no pedal release is lost to a preset load.
//
// Threads: the audio thread only (processEvents and the render run there, one after the
// other); construction on the message thread. droppedCount may be read on any thread.

#include <atomic>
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
        int32_t status = 0; // 0: a note; else the status byte of a held channel message
    };

    // The note of an all-sound-off entry.
    static constexpr int32_t kAllSoundOff = -2;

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

    void push(int32_t note, int32_t velocity, int32_t channel, int32_t offset) noexcept
    {
        pushEntry({note, velocity, channel, offset, 0});
    }
    // A channel message other than a note, held to be applied in order by the render.
    void pushMessage(int32_t status, int32_t data1, int32_t data2, int32_t offset) noexcept
    {
        pushEntry({data1, data2, status & 0x0F, offset, status});
    }

    // The next event in queue order whose offset is at most position, or null (the queue
    // is delivered up to its first later event).
    const Event* nextDue(int32_t position) noexcept
    {
        if (readPosition >= count || entries[static_cast<size_t>(readPosition)].offset > position)
            return nullptr;
        return &entries[static_cast<size_t>(readPosition++)];
    }

    // Keeps the events not yet delivered for the next block, each due at its start.
    void holdForNextBlock() noexcept;

    int32_t size() const noexcept { return count; }
    int32_t capacity() const noexcept { return static_cast<int32_t>(entries.size()); }
    // Entry i as stored, 0 .. capacity - 1 (the last one holds the newest excess event).
    const Event& entry(int32_t i) const noexcept { return entries[static_cast<size_t>(i)]; }
    // Events dropped because the queue was full, since construction.
    int64_t droppedCount() const noexcept { return dropped.load(std::memory_order_relaxed); }

private:
    void pushEntry(const Event& e) noexcept
    {
        entries[static_cast<size_t>(count)] = e;
        if (count < capacity() - 1)
            ++count;
        else
            dropped.fetch_add(1, std::memory_order_relaxed);
    }

    std::vector<Event> entries;
    int32_t count = 0;
    int32_t readPosition = 0;
    std::atomic<int64_t> dropped{0};
};
