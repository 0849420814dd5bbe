#pragma once

// One voice's signal at a unit output, as readers of engine B's patch graph see it. Each
// output has 32 ports, one per voice; an input holds a pointer to a source port or none.
// `data` points at the block of `blockLength` samples, with `historyLength` samples of the
// previous block lying immediately before it. A constant port's first sample stands for the
// block; a shared port is read through voice 0's port.

#include <cstdint>

namespace brex
{

// The state of one voice of a gate source. `anyVoiceState` and `anyVoiceRetrigger` carry
// meaning in voice 0's record only; `carried` is 0 for the core's own gates.
struct bxmGateRecord
{
    int32_t state = 0;
    int32_t anyVoiceState = 0;
    int32_t retrigger = 0;
    int32_t carried = 0;
    int32_t anyVoiceRetrigger = 0;
};

struct bxmPort
{
    static constexpr int32_t kSignal = 0;
    static constexpr int32_t kSyncPosition = 1;
    static constexpr int32_t kGate = 2;

    int32_t constant = 0;
    int32_t shared = 0;
    float* data = nullptr;
    int32_t historyLength = 0;
    int32_t blockLength = 0;
    // Gate kind: the voice's gate record. Sync-position kind: the voice's sync positions (ticks
    // since the oscillator's cycle began, -300000 for none), history before them.
    union
    {
        bxmGateRecord* gate = nullptr;
        int32_t* syncPositions;
    };
    int32_t kind = kSignal;
    // Sync-position kind: the oscillator's frequency (Hz) and period (s) as float bits.
    int32_t reserved[2] = {};
};

} // namespace brex
