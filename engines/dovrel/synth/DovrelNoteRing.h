#pragma once

// Hand-over of note events to the audio thread: 64 entries of (code, value), drained once per
// 32-sample block by the voice pool's control step.
//
// A code is a key number (note on, value = velocity), a negated key number (note off) or -1
// (all notes off). Posts may come from more than one thread at once (the event entry on the
// audio thread, all-notes-off from the parameter thread), so each entry carries a sequence
// number and producers claim entries with a compare-and-swap; the single consumer is the
// control step. A post to a full ring is refused (the newest event is dropped) and leaves the
// pending events as they are.

#include <atomic>
#include <cstdint>

namespace dovrel
{

class DovrelNoteRing
{
public:
    static constexpr int kCapacity = 64;

    DovrelNoteRing() noexcept { reset(); }
    DovrelNoteRing(const DovrelNoteRing&) = delete;
    DovrelNoteRing& operator=(const DovrelNoteRing&) = delete;

    // Empties the ring (every code -1, every value 0). Not safe against concurrent posts:
    // called at start, before any event can arrive.
    void reset() noexcept
    {
        for (uint32_t i = 0; i < kCapacity; ++i)
        {
            cells[i].code = -1;
            cells[i].value = 0;
            cells[i].sequence.store(i, std::memory_order_relaxed);
        }
        writePosition.store(0, std::memory_order_relaxed);
        readPosition.store(0, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }

    // Any thread. False when the ring is full (the event is dropped).
    bool post(int32_t code, int32_t value) noexcept
    {
        uint32_t pos = writePosition.load(std::memory_order_relaxed);
        Cell* cell = nullptr;
        for (;;)
        {
            cell = &cells[pos % kCapacity];
            const uint32_t seq = cell->sequence.load(std::memory_order_acquire);
            const auto diff = static_cast<int32_t>(seq - pos);
            if (diff == 0)
            {
                if (writePosition.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed))
                    break;
            }
            else if (diff < 0)
            {
                return false;
            }
            else
            {
                pos = writePosition.load(std::memory_order_relaxed);
            }
        }
        cell->code = code;
        cell->value = value;
        cell->sequence.store(pos + 1, std::memory_order_release);
        return true;
    }

    // Consumer (audio thread) only. False when nothing is pending.
    bool pop(int32_t& code, int32_t& value) noexcept
    {
        const uint32_t pos = readPosition.load(std::memory_order_relaxed);
        Cell& cell = cells[pos % kCapacity];
        const uint32_t seq = cell.sequence.load(std::memory_order_acquire);
        if (static_cast<int32_t>(seq - (pos + 1)) < 0)
            return false;
        code = cell.code;
        value = cell.value;
        cell.sequence.store(pos + kCapacity, std::memory_order_release);
        readPosition.store(pos + 1, std::memory_order_release);
        return true;
    }

    // Approximate while producers are posting; exact when quiet.
    int pending() const noexcept
    {
        const uint32_t w = writePosition.load(std::memory_order_acquire);
        return static_cast<int>(w - readPosition.load(std::memory_order_acquire));
    }

private:
    struct Cell
    {
        std::atomic<uint32_t> sequence{0};
        int32_t code = -1;
        int32_t value = 0;
    };

    Cell cells[kCapacity];
    std::atomic<uint32_t> writePosition{0};
    std::atomic<uint32_t> readPosition{0};
};
} // namespace dovrel
