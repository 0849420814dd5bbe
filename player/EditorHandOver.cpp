/*
 * Carries values and commands from several threads to one reader through atomics alone. A
 * notification index is folded into a compact slot number, and its value is published by raising
 * flags after it is written. Commands go through a ring in which a sequence number per cell passes
 * the cell between writers and reader.
 */
#include "player/EditorHandOver.h"

#include <cstring>

int32_t ParameterSlots::slotOf(int32_t index) noexcept
{
    if (index < 0)
        return -1;
    // Index 200005 gives range 2 and parameter 5, so slot 2 * 42 + 5 = 89; index 42 has no slot.
    const int32_t range = index / kRangeStride;
    const int32_t parameter = index % kRangeStride;
    if (range >= kNumRanges || parameter >= kParametersPerRange)
        return -1;
    return range * kParametersPerRange + parameter;
}

int32_t ParameterSlots::indexOf(int32_t slot) noexcept
{
    return (slot / kParametersPerRange) * kRangeStride + slot % kParametersPerRange;
}

bool ParameterSlots::store(int32_t index, float value) noexcept
{
    const int32_t s = slotOf(index);
    if (s < 0)
        return false;
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    auto& slot = slots[static_cast<std::size_t>(s)];
    // The value comes first, then dirty, then anyPending. If anyPending were raised before dirty,
    // a drain could clear it, miss the slot and leave the value waiting for another store.
    slot.bits.store(bits, std::memory_order_relaxed);
    slot.dirty.store(true, std::memory_order_release);
    anyPending.store(true, std::memory_order_release);
    return true;
}

void ParameterSlots::discard(int32_t index) noexcept
{
    const int32_t s = slotOf(index);
    if (s >= 0)
        slots[static_cast<std::size_t>(s)].dirty.store(false, std::memory_order_relaxed);
}

float ParameterSlots::valueOf(int32_t slot) const noexcept
{
    const uint32_t bits =
        slots[static_cast<std::size_t>(slot)].bits.load(std::memory_order_relaxed);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

BrowseCommands::BrowseCommands() noexcept
{
    for (uint32_t i = 0; i < kCapacity; ++i)
        cells[i].sequence.store(i, std::memory_order_relaxed);
}

bool BrowseCommands::push(int32_t command) noexcept
{
    // Each cell's sequence says whose turn it is: equal to the writing position when free,
    // one past it once written, and one lap on once read.
    uint32_t position = tail.load(std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = cells[position % kCapacity];
        const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
        // The signed difference stays right when the counters wrap. With the ring full, position
        // 64 meets cell 0 at sequence 1, giving -63; once read, that cell holds 64 and is free.
        const auto difference = static_cast<int32_t>(sequence - position);
        if (difference == 0)
        {
            if (tail.compare_exchange_weak(position, position + 1, std::memory_order_relaxed))
            {
                cell.command = command;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = tail.load(std::memory_order_relaxed);
        }
    }
}

bool BrowseCommands::pop(int32_t& command) noexcept
{
    auto& cell = cells[head % kCapacity];
    const uint32_t sequence = cell.sequence.load(std::memory_order_acquire);
    if (sequence != head + 1)
        return false;
    command = cell.command;
    cell.sequence.store(head + kCapacity, std::memory_order_release);
    ++head;
    return true;
}
