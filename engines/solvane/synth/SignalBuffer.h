#pragma once

// The unit of exchange between engine A's units and its core: one buffer per signal and voice
// (or one for all voices), H history samples in front of each 44-sample block.
//
// A writer moves the last H samples of its block into the history before it writes the next
// block, so a reader may look back H samples. With controlRate set only the block's first
// sample is meaningful (a control value). Buffers are owned by their writer; readers keep a
// pointer for as long as their cord exists.

#include <cstdint>

namespace solvane
{

// The gate flags of a voice (the core's gate source). Written by note start and end on the
// audio thread, read by the contour generators in the same block; triggered and released are
// cleared after every block.
struct GateState
{
    int32_t held = 0;
    int32_t triggered = 0;
    int32_t released = 0;

    void start() noexcept
    {
        if (held == 1 || released == 1)
            triggered = 1;
        held = 1;
    }
    void end() noexcept
    {
        held = 0;
        triggered = 0;
        released = 1;
    }
};

// The position track an oscillator offers for hard sync: per sample the master's position
// counter since its last wrap, in oversampled units (-300000 where none), H history samples in
// front of the block, and the master's current frequency (Hz) and period (s).
struct SyncTrack
{
    int32_t* positions = nullptr;
    float frequency = 10.0f;
    float period = 0.1f;
};

struct SignalBuffer
{
    static constexpr int kOrdinary = 0;
    static constexpr int kSync = 1;
    static constexpr int kGate = 2;

    int controlRate = 1;
    int sharedByVoices = 0;
    float* data = nullptr; // first sample of the block; history before it
    int history = 0;
    int length = 0;
    GateState* gate = nullptr; // kind 2 only
    int kind = kOrdinary;
    SyncTrack* sync = nullptr; // kind 1 only

    // The block's first sample, the value a control-rate reader takes.
    float controlValue() const noexcept { return data != nullptr ? data[0] : 0.0f; }
};

// The cords summed into one control destination of one voice: up to six buffers, each with the
// id of the source it came from so a disconnection drops just that source's cords. Changed by
// the core's cord commands and read by the owning unit's render, both on the audio thread.
struct CordInputs
{
    static constexpr int kCount = 6;

    const SignalBuffer* buffer[kCount] = {};
    int source[kCount] = {-1, -1, -1, -1, -1, -1};
    int count = 0; // buffers connected

    // 0, or 1 when every slot is taken (nothing changes).
    int add(const SignalBuffer* b, int sourceId) noexcept
    {
        for (int i = 0; i < kCount; ++i)
            if (buffer[i] == nullptr)
            {
                buffer[i] = b;
                source[i] = sourceId;
                ++count;
                return 0;
            }
        return 1;
    }
    void remove(int sourceId) noexcept
    {
        for (int i = 0; i < kCount; ++i)
            if (buffer[i] != nullptr && source[i] == sourceId)
            {
                buffer[i] = nullptr;
                source[i] = -1;
                --count;
            }
    }
    // start plus every connected control value times scale, added slot by slot.
    float sum(float start = 0.0f, float scale = 1.0f) const noexcept
    {
        float s = start;
        for (const SignalBuffer* in : buffer)
            if (in != nullptr)
                s += in->controlValue() * scale;
        return s;
    }
};

} // namespace solvane
