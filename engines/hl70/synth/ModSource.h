#pragma once

// The signal a unit of engine C publishes for one voice slot, as every reader sees it, and
// the inputs that read it.
//
// `data` points at the first sample of the current block; `historyLength` older samples lie
// in front of it, so a reader may look back that far. A control-rate source (run mode 1)
// stands for its block with its first sample. A trigger source (kind 2) also carries the gate
// record of its voice slot (the core's slot gate) or, without one, its value in data[0].
//
// Inputs keep pointers to their sources; a summing input holds up to six of them with their
// source numbers, so a disconnect by number removes exactly that source. All of it is plain
// data: connected and disconnected between renders (the plug-in's thread, with no render
// running), read on the audio thread.

#include <cstdint>
#include <memory>

namespace hl70
{

// A voice slot's gate: on/retrigger/value/released, written by the core at note start and
// stop, cleared at the end of every block (retrigger, value, released).
struct hl70Gate
{
    int32_t on = 0;
    int32_t retrigger = 0;
    float value = 0.0f;
    int32_t released = 0;

    // Gate on: a second on (or an on after a release) is a retrigger.
    void set(bool gateOn, float newValue) noexcept
    {
        if (gateOn)
        {
            if (on == 1 || released == 1)
                retrigger = 1;
            on = 1;
            value = newValue;
        }
        else
        {
            on = 0;
            retrigger = 0;
            value = 0.0f;
            released = 1;
        }
    }
};

struct ModSource
{
    static constexpr int32_t kAudioRate = 0;
    static constexpr int32_t kControlRate = 1;
    static constexpr int32_t kSignal = 0;
    static constexpr int32_t kResetPositions = 1;
    static constexpr int32_t kTrigger = 2;

    int32_t runMode = kAudioRate;
    int32_t flags = 0;
    float* data = nullptr;
    int32_t historyLength = 0;
    int32_t blockLength = 0;
    float* positions = nullptr;
    int32_t kind = kSignal;
    float frequency = 10.0f; // Hz, reset-position outputs only
    float period = 0.1f;     // s, reset-position outputs only
    const hl70Gate* gate = nullptr;

    // The block's value (control rate) or first sample.
    float value() const noexcept { return data != nullptr ? data[0] : 0.0f; }
    // A trigger input's level: the gate record's on flag, or the block's value without one.
    float triggerLevel() const noexcept
    {
        return gate != nullptr ? static_cast<float>(gate->on) : value();
    }
    // True in the block where the gate record was struck again while on (a legato note).
    bool retriggered() const noexcept { return gate != nullptr && gate->retrigger == 1; }
    // Sample k of the block, the first one for a control-rate source.
    float at(int k) const noexcept { return runMode == kControlRate ? data[0] : data[k]; }
};

inline float valueOf(const ModSource* source) noexcept
{
    return source != nullptr ? source->value() : 0.0f;
}

// Six source slots of one voice slot's summing input (empty: null pointer, number -1).
struct SummingInput
{
    static constexpr int kSlots = 6;

    const ModSource* sources[kSlots] = {};
    int numbers[kSlots] = {-1, -1, -1, -1, -1, -1};
    // How many of the slots hold a source: most inputs have none, and are summed every block.
    int connected = 0;

    // 0 when stored in the first empty slot, 1 when all six are taken.
    int connect(const ModSource* source, int number) noexcept
    {
        for (int i = 0; i < kSlots; ++i)
            if (sources[i] == nullptr && numbers[i] < 0)
            {
                sources[i] = source;
                numbers[i] = number;
                if (source != nullptr)
                    ++connected;
                return 0;
            }
        return 1;
    }
    // Empties every slot holding the number.
    void disconnect(int number) noexcept
    {
        for (int i = 0; i < kSlots; ++i)
            if (numbers[i] == number)
            {
                if (sources[i] != nullptr)
                    --connected;
                sources[i] = nullptr;
                numbers[i] = -1;
            }
    }
    bool anyConnected() const noexcept { return connected > 0; }
    // Sum of the connected sources' block values.
    float sum() const noexcept
    {
        if (connected == 0)
            return 0.0f;
        float total = 0.0f;
        for (const ModSource* s : sources)
            if (s != nullptr)
                total += s->value();
        return total;
    }
};

// A voice slot's output buffer: history samples, then one block.
struct SlotBuffer
{
    float* storage = nullptr;
    ModSource source;

    // Moves the last `history` samples of the block in front of the next one.
    void keepHistory() noexcept
    {
        const int h = source.historyLength;
        const int n = source.blockLength;
        for (int i = 0; i < h; ++i)
            storage[i] = storage[n + i];
    }
    void zero() noexcept
    {
        const int total = source.historyLength + source.blockLength;
        for (int i = 0; i < total; ++i)
            storage[i] = 0.0f;
    }
    void fill(float v) noexcept
    {
        const int total = source.historyLength + source.blockLength;
        for (int i = 0; i < total; ++i)
            storage[i] = v;
    }
    float* block() noexcept { return source.data; }
};

// Hands an allocation (null when it failed) to its owner and answers it, so a unit can keep
// a plain pointer beside the owning one for indexed access.
template <typename T>
T* own(std::unique_ptr<T[]>& owner, T* allocation) noexcept
{
    owner.reset(allocation);
    return allocation;
}

// Points `count` slot buffers of history + block samples into one pool of floats (owned by
// the caller), zeroed, with the given run mode. A pool known to be all zeros (untouched pages
// from the system) is not written, so its pages stay untouched until the buffers are used.
inline void layOutSlotBuffers(SlotBuffer* buffers, int count, float* pool, int history, int block,
                              int32_t runMode, bool poolIsZero = false) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        SlotBuffer& b = buffers[i];
        b.storage = pool + static_cast<long>(i) * (history + block);
        b.source.data = b.storage + history;
        b.source.historyLength = history;
        b.source.blockLength = block;
        b.source.runMode = runMode;
        if (!poolIsZero)
            b.zero();
    }
}
} // namespace hl70
