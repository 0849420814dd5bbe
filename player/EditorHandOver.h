#pragma once

// How notifications from other threads reach the editor's message thread without the
// calling thread allocating or locking anything, and without it ever holding a pointer to an
// editor the message thread may be deleting: the player notifies on the audio thread (the
// modulation and pitch wheels, MIDI-driven parameters) and on a host's automation thread.
// The player owns one mailbox; it writes it from any thread, and whichever editor is open
// drains it on its timer on the message thread.
//
// ParameterSlots: one latest-value slot per notification index the player makes (parameters
// 0 to 41, their highlights 100000 + p and their keyboard positions 200000 + p). Any thread
// writes a slot (value, then its dirty flag); the message thread drains the dirty slots. A
// slot written several times before a drain delivers its last value once.
//
// BrowseCommands: the browse steps and activations of parameters 37 and 38, in the order
// they were made, in a bounded multi-producer ring (64 entries) that the message thread
// drains; when it is full, further commands are dropped until the next drain.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

class ParameterSlots
{
public:
    static constexpr int32_t kParametersPerRange = 42;
    static constexpr int32_t kNumRanges = 3;
    static constexpr int32_t kRangeStride = 100000;
    static constexpr int32_t kNumSlots = kParametersPerRange * kNumRanges;

    // The slot of a notification index, -1 for an index without one.
    static int32_t slotOf(int32_t index) noexcept;
    static int32_t indexOf(int32_t slot) noexcept;

    // Any thread, wait-free. false when the index has no slot (nothing stored).
    bool store(int32_t index, float value) noexcept;
    // Message thread: the index's slot is no longer pending (a newer value is being
    // delivered directly).
    void discard(int32_t index) noexcept;
    // Message thread: calls deliver(index, value) for every pending slot, in index order.
    template <typename Deliver>
    void drain(Deliver&& deliver)
    {
        if (!anyPending.exchange(false, std::memory_order_acquire))
            return;
        for (int32_t s = 0; s < kNumSlots; ++s)
            if (slots[static_cast<std::size_t>(s)].dirty.exchange(false, std::memory_order_acquire))
                deliver(indexOf(s), valueOf(s));
    }

private:
    float valueOf(int32_t slot) const noexcept;

    struct Slot
    {
        std::atomic<uint32_t> bits{0};
        std::atomic<bool> dirty{false};
    };
    std::array<Slot, kNumSlots> slots;
    std::atomic<bool> anyPending{false};
};

class BrowseCommands
{
public:
    static constexpr uint32_t kCapacity = 64;
    // A command: a browse step (non-zero) or an activation (0).
    static constexpr int32_t kActivate = 0;

    BrowseCommands() noexcept;

    // Any thread, lock-free. false when the ring is full (the command is dropped).
    bool push(int32_t command) noexcept;
    // Message thread (the only consumer): the oldest command, false when empty.
    bool pop(int32_t& command) noexcept;

private:
    struct Cell
    {
        std::atomic<uint32_t> sequence{0};
        int32_t command = 0;
    };
    std::array<Cell, kCapacity> cells;
    std::atomic<uint32_t> tail{0};
    uint32_t head = 0;
};
