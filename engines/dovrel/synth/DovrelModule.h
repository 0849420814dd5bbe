#pragma once

// Conventions shared by every signal module of a Dovrel voice.
//
// A module renders exactly one block of kBlockSize samples per call. Its outputs are
// ModuleOutput ports whose sample blocks come from the voice pool's BlockPool; its inputs
// are RouteLists whose entries point at other modules' ModuleOutput ports (never at their
// blocks, so that a block taken later is seen by every route at once).
//
// Contract for module authors:
//   - set-up (init/start) is the only place where state is built; render never allocates,
//     locks, logs or touches files and is noexcept;
//   - a port's block may be null (exhausted pool): read sources through ModuleOutput::read(),
//     which yields a silent block for a null port, and write only into blocks you hold
//     (ModuleOutput::writable() hands a scratch block in place of a null one);
//   - recursive state and fed-back samples within +-kDenormalLimit are set to 0 (filters use
//     kFilterDenormalLimit);
//   - one-pole smoothing: y = y - (y - target) * c, c = smoothingCoefficient(ms, spms, n);
//   - rate values come from the engine's DovrelRate record, handed over by pointer at set-up
//     (never null; the record outlives the module), never from process-wide state.
//
// Threads: ports and route lists are changed by the parameter thread while the audio thread
// renders; the engine keeps no lock (route changes must not overlap a render).

#include "engines/dovrel/synth/DovrelPitchTable.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engines/shared/ScopedFlushToZero.h"

namespace dovrel
{

// ---------------------------------------------------------------------------------------------
// Block geometry and module states
inline constexpr int kBlockSize = 32;

// Block state of a module: running, or reset pending (set when the voice falls silent; the
// module resets its running state when the voice starts again and goes back to running).
inline constexpr int kBlockRunning = 16;
inline constexpr int kBlockResetPending = 18;

// ModuleOutput::kind values.
inline constexpr int kOutputAudio = 0;   // audio-rate block; consumers smooth it if they need to
inline constexpr int kOutputControl = 1; // block used sample by sample without smoothing
inline constexpr int kOutputScalar = 2;  // only the first value is meaningful

// Values closer to zero than these are set to 0 in recursive state.
inline constexpr float kDenormalLimit = 1e-37f;
inline constexpr float kFilterDenormalLimit = 1e-38f;

// ---------------------------------------------------------------------------------------------
// Denormal handling

inline float flushTiny(float x, float limit = kDenormalLimit) noexcept
{
    return (x < limit && x > -limit) ? 0.0f : x;
}

inline double flushTiny(double x, double limit = kDenormalLimit) noexcept
{
    return (x < limit && x > -limit) ? 0.0 : x;
}

inline void flushTinyBlock(float* block, int count = kBlockSize,
                           float limit = kDenormalLimit) noexcept
{
    for (int i = 0; i < count; ++i)
        block[i] = flushTiny(block[i], limit);
}

using shared_synth::ScopedFlushToZero;

// ---------------------------------------------------------------------------------------------
// Rate values of one engine instance. The voice pool owns the record; each module keeps a
// pointer to it from its set-up and reads it in its setters and renders, so that engines at
// different rates in one process never see each other's rate. Written only while no render
// runs (preparation, the owner's busy window of a rate change).
struct DovrelRate
{
    float sampleRate = 44100.0f; // Hz
    float samplesPerMs = 44.1f;
    float invSampleRate = 1.0f / 44100.0f;
    float rateRatio = 1.378125f;     // sample rate / 32000
    float invRateRatio = 0.7256236f; // 32000 / sample rate

    // Every value from a host rate (> 0). Not the same floats as the 44100 defaults above:
    // 44100 x 0.001 rounds one step above the literal 44.1.
    void setSampleRate(float rate) noexcept
    {
        sampleRate = rate;
        samplesPerMs = rate * 0.001f;
        invSampleRate = 1.0f / rate;
        rateRatio = rate * 0.00003125f;
        invRateRatio = 1.0f / (rate * 0.00003125f);
    }

    // Per-millisecond and inverse values again from the stored rate (the filters' set-up
    // does this; the ratios keep their values).
    void rederive() noexcept
    {
        samplesPerMs = sampleRate * 0.001f;
        invSampleRate = 1.0f / sampleRate;
    }
};

// The start values, for modules not yet set up.
inline constexpr DovrelRate kDefaultRate{};

// How many steps a process that moves once per 32-sample block at 44.1 kHz takes in one block
// at the engine's rate, so that it moves as far in a second at every rate: exactly one at
// 44.1 kHz, one every 4.35 blocks at 192 kHz, two a block at 22.05 kHz. `clock` carries the
// fraction over; at most 16 steps a block (a rate far under 44.1 kHz drops the rest).
inline int blocksAt44k(float& clock, const DovrelRate& rate) noexcept
{
    clock += rate.sampleRate > 0.0f ? 44100.0f / rate.sampleRate : 1.0f;
    int steps = 0;
    while (clock >= 1.0f && steps < 16)
    {
        clock -= 1.0f;
        ++steps;
    }
    if (clock >= 1.0f)
        clock = 0.0f;
    return steps;
}

// c = 1 - e^(-n / (t * samples per ms)) for a time constant of t ms applied every n samples.
inline float smoothingCoefficient(float timeMs, float samplesPerMs,
                                  float samplesPerStep = 1.0f) noexcept
{
    return 1.0f - std::exp(-samplesPerStep / (timeMs * samplesPerMs));
}

// A block of silence for reading a port that holds no block.
alignas(16) inline constexpr float kSilentBlock[kBlockSize] = {};

// ---------------------------------------------------------------------------------------------
// Block pool: a fixed set of 32-float blocks on a free list; taking and returning are O(1).
// Every per-block signal of a voice is one such block. A taken block holds whatever its last
// user left; a module that needs a clean signal clears it.
class BlockPool
{
public:
    static constexpr int kCapacity = 1023;

    BlockPool() noexcept
    {
        for (auto& r : records)
            std::memset(r.samples, 0, sizeof(r.samples));
        rebuild();
    }
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Links every block into the free list in address order, without asking who holds them.
    void rebuild() noexcept
    {
        for (int i = 0; i < kCapacity; ++i)
            records[i].link = (i + 1 < kCapacity) ? &records[i + 1] : nullptr;
        head = &records[0];
        freeBlocks = kCapacity;
    }

    // Null when every block is taken.
    float* takeBuffer() noexcept
    {
        Record* r = head;
        if (r == nullptr)
            return nullptr;
        head = r->link;
        r->link = nullptr;
        --freeBlocks;
        return r->samples;
    }

    // Accepts null (nothing to return).
    void returnBuffer(float* samples) noexcept
    {
        if (samples == nullptr)
            return;
        auto* r =
            reinterpret_cast<Record*>(reinterpret_cast<char*>(samples) - offsetof(Record, samples));
        r->link = head;
        head = r;
        ++freeBlocks;
    }

    int freeCount() const noexcept { return freeBlocks; }
    bool lastLinkIsNull() const noexcept { return records[kCapacity - 1].link == nullptr; }

private:
    struct Record
    {
        Record* link;
        float samples[kBlockSize];
    };

    Record* head = nullptr;
    int freeBlocks = 0;
    Record records[kCapacity];
};

// ---------------------------------------------------------------------------------------------
// One output port of a module.
struct ModuleOutput
{
    float* data = nullptr;   // block from the pool, null while unused (or when the pool ran out)
    int kind = kOutputAudio; // kOutputAudio / kOutputControl / kOutputScalar
    int subKind = 0;         // 2: a scalar read as value + 0.5 by a filter cutoff sum;
                             // 1: a ranged source read as (hi - lo) * (v - lo) by amplifiers
    int useCount = 0;
    bool used = false;     // someone consumes it: the module renders it
    bool dirty = false;    // its block holds data to clear once nobody uses it
    float rangeLow = 0.0f; // range of a sub-kind 1 source
    float rangeHigh = 1.0f;
    float gain = 1.0f; // per-port gain field of the amplifier outputs

    // First user takes a block (optionally cleared); every call adds a user.
    ModuleOutput* acquire(BlockPool* pool, bool clearOnFirst = false) noexcept
    {
        if (useCount == 0 && data == nullptr && pool != nullptr)
        {
            data = pool->takeBuffer();
            if (clearOnFirst && data != nullptr)
                std::memset(data, 0, sizeof(float) * kBlockSize);
        }
        ++useCount;
        used = true;
        dirty = true;
        return this;
    }

    // Last user gives the block back to the pool, zeroed. Returns true when that happened.
    bool release(BlockPool* pool) noexcept
    {
        --useCount;
        if (useCount > 0)
            return false;
        useCount = 0;
        if (data != nullptr)
        {
            std::memset(data, 0, sizeof(float) * kBlockSize);
            if (pool != nullptr)
                pool->returnBuffer(data);
            data = nullptr;
        }
        used = false;
        return true;
    }

    void clear() noexcept
    {
        if (data != nullptr)
            std::memset(data, 0, sizeof(float) * kBlockSize);
    }

    // A render with no user of any port: clear a dirty port once.
    void clearIfDirty() noexcept
    {
        if (dirty)
        {
            clear();
            dirty = false;
        }
    }

    // Never null: the block, or silence.
    const float* read() const noexcept { return data != nullptr ? data : kSilentBlock; }

    // Never null: the block, or the caller's scratch block.
    float* writable(float* scratch) noexcept { return data != nullptr ? data : scratch; }

    float first() const noexcept { return data != nullptr ? data[0] : 0.0f; }
};

// Reads a route's source safely: a missing port or a port without block reads as silence.
inline const float* readPort(const ModuleOutput* port) noexcept
{
    return port != nullptr ? port->read() : kSilentBlock;
}

// ---------------------------------------------------------------------------------------------
// One entry of an input port's route list.
struct Route
{
    int sourceId = -1;              // -1 marks an empty slot
    ModuleOutput* source = nullptr; // the source's port
    float amount = 0.0f;            // gain of the route (target, for smoothed lists)
    float currentAmount = 0.0f;     // smoothed amount, for lists that smooth
    int flag = 0;                   // per-list meaning (amplifier: exponential route)
};

// A fixed list of Slots routes; holds at most Slots - 1 (see add).
template <int Slots>
struct RouteList
{
    static_assert(Slots >= 2, "a route list needs at least two slots");
    static constexpr int kSlots = Slots;

    Route routes[static_cast<std::size_t>(Slots)];
    int count = 0;

    void clear() noexcept
    {
        for (auto& r : routes)
            r = Route{};
        count = 0;
    }

    // Writes the route at index count with amount 0 and counts it. When the count reaches
    // Slots it is set back to Slots - 1 and 1 ("full") is returned: an addition to a list
    // already holding Slots - 1 routes overwrites the last slot and does not count.
    int add(int sourceId, ModuleOutput* source, int flag = 0) noexcept
    {
        Route& r = routes[count];
        r.sourceId = sourceId;
        r.source = source;
        r.amount = 0.0f;
        r.currentAmount = 0.0f;
        r.flag = flag;
        ++count;
        if (count >= Slots)
        {
            count = Slots - 1;
            return 1;
        }
        return 0;
    }

    // Removes every route with that id, keeping the order of the rest. Returns how many.
    int remove(int sourceId) noexcept
    {
        if (sourceId == -1)
            return 0;
        int removed = 0;
        int i = 0;
        while (i < count)
        {
            if (routes[i].sourceId == sourceId)
            {
                for (int j = i; j + 1 < Slots; ++j)
                    routes[j] = routes[j + 1];
                routes[Slots - 1] = Route{};
                --count;
                ++removed;
            }
            else
            {
                ++i;
            }
        }
        return removed;
    }

    // Amount of the first route with the id; false when there is none.
    bool setAmountFirst(int sourceId, float amount) noexcept
    {
        for (int i = 0; i < count; ++i)
            if (routes[i].sourceId == sourceId)
            {
                routes[i].amount = amount;
                return true;
            }
        return false;
    }

    // Amount of every route with the id; returns how many were set.
    int setAmountAll(int sourceId, float amount) noexcept
    {
        int n = 0;
        for (int i = 0; i < count; ++i)
            if (routes[i].sourceId == sourceId)
            {
                routes[i].amount = amount;
                ++n;
            }
        return n;
    }

    const Route* find(int sourceId) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (routes[i].sourceId == sourceId)
                return &routes[i];
        return nullptr;
    }
};

// ---------------------------------------------------------------------------------------------
// Shared numeric helpers

// Frequency ratio of x semitones (x from -120 to 192) by linear interpolation in kPitchToHz.
// Callers test x >= 192 themselves (and then use kPitchToHz[311]).
inline float pitchToHz(float x) noexcept
{
    if (x < -120.0f)
        return kPitchToHz[0];
    const int i = static_cast<int>(x); // toward zero
    const float f = x - static_cast<float>(i);
    return (1.0f - f) * kPitchToHz[i + 120] + f * kPitchToHz[i + 121];
}

// Twin of pitchToHz that returns the table entry unchanged for a whole semitone.
inline float pitchToHzExact(float x) noexcept
{
    if (x < -120.0f)
        return kPitchToHz[0];
    const int i = static_cast<int>(x);
    const float f = x - static_cast<float>(i);
    if (f == 0.0f)
        return kPitchToHz[i + 120];
    return (1.0f - f) * kPitchToHz[i + 120] + f * kPitchToHz[i + 121];
}

// Fifth-order Taylor polynomial of e^z with float-rounded coefficients; accurate for small |z|.
inline double fastExp(double z) noexcept
{
    constexpr double c2 = 0.5000000260770321;
    constexpr double c3 = 0.1666666753590107;
    constexpr double c4 = 0.041666668839752674;
    constexpr double c5 = 0.008333333767950535;
    return 1.0 + z * (1.0 + z * (c2 + z * (c3 + z * (c4 + z * c5))));
}
} // namespace dovrel
