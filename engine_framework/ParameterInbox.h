#pragma once

// The hand-over of single parameter changes into an engine whose state belongs to its
// render. Any thread (the editor, a host's automation thread, the player's audio thread for
// MIDI controllers) posts a value; the engine takes every posted value at the top of its
// next render, on the audio thread, or inside an exclusive section, and applies it there.
// Nothing waits, nothing allocates after construction, and no change is lost: each index
// keeps its newest value until it is taken, so a knob turned faster than blocks are
// rendered lands on its last position.
//
// Each index has a value slot and a flag bit. post stores the value, then raises the bit
// (release); take applies each raised index's value, then lowers its bit, and raises it
// again when a newer value arrived after it was read. Taken values are
// applied in index order: the engines' updates read the stored record, so the state after a
// block's changes does not depend on their order.
//
// Threads: post and pendingValue on any thread; take and discard on the one thread that
// owns the engine's state at that moment (see RenderGuard::mayChangeHere).

#include <atomic>
#include <cstdint>
#include <memory>

class ParameterInbox
{
public:
    // count: the number of indices, 0..count-1. Message thread (the only allocation).
    explicit ParameterInbox(int32_t count);

    int32_t size() const noexcept { return count; }

    // Any thread. False when index is outside 0..count-1 or value is NaN (nothing is
    // posted: a NaN has no position to land on).
    bool post(int32_t index, float value) noexcept
    {
        if (index < 0 || index >= count || value != value)
            return false;
        slots[static_cast<size_t>(index)].store(value, std::memory_order_relaxed);
        words[static_cast<size_t>(index) / 64].fetch_or(bitOf(index), std::memory_order_release);
        return true;
    }

    // Any thread: the value posted for index and not yet taken.
    bool pendingValue(int32_t index, float& value) const noexcept
    {
        if (index < 0 || index >= count)
            return false;
        if ((words[static_cast<size_t>(index) / 64].load(std::memory_order_acquire) &
             bitOf(index)) == 0)
            return false;
        value = slots[static_cast<size_t>(index)].load(std::memory_order_relaxed);
        return true;
    }

    // Any thread: true when some value waits.
    bool hasPending() const noexcept
    {
        for (int32_t w = 0; w < wordCount; ++w)
            if (words[static_cast<size_t>(w)].load(std::memory_order_acquire) != 0)
                return true;
        return false;
    }

    // The owning thread: apply(index, value) for every posted value, in index order.
    template <typename Apply>
    void take(Apply&& apply) noexcept
    {
        for (int32_t w = 0; w < wordCount; ++w)
        {
            auto& word = words[static_cast<size_t>(w)];
            uint64_t raised = word.load(std::memory_order_acquire);
            while (raised != 0)
            {
                const int bit = __builtin_ctzll(raised);
                raised &= raised - 1;
                const int32_t index = w * 64 + bit;
                auto& slot = slots[static_cast<size_t>(index)];
                const float value = slot.load(std::memory_order_relaxed);
                apply(index, value);
                // The bit drops only once the value is applied, so a reader never sees the
                // old value in between. A newer value posted meanwhile may have had its bit
                // dropped here: its slot differs from the value applied, so it is raised
                // again for the next take.
                word.fetch_and(~bitOf(index), std::memory_order_acq_rel);
                if (slot.load(std::memory_order_relaxed) != value)
                    word.fetch_or(bitOf(index), std::memory_order_release);
            }
        }
    }

    // The owning thread: forgets every posted value (a whole program replaced them).
    void discard() noexcept
    {
        for (int32_t w = 0; w < wordCount; ++w)
            words[static_cast<size_t>(w)].store(0, std::memory_order_release);
    }

private:
    static uint64_t bitOf(int32_t index) noexcept { return uint64_t{1} << (index % 64); }

    int32_t count;
    int32_t wordCount;
    std::unique_ptr<std::atomic<float>[]> slots;
    std::unique_ptr<std::atomic<uint64_t>[]> words;
};
