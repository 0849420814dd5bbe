#pragma once

// Engine B's trigger delay, for 32 voices: output 1 opens a number of blocks after gate input 1
// opened; output 2 does the same for input 2 (mode 0), for input 1 (mode 1), or after output 1
// opened (mode 2, a second delay chained after the first). Both close with their input. Times
// are milliseconds, counted as whole blocks at the rate in force (ms x rate / (1000 x N),
// truncated), so a delay lasts the same at every rate. Only gate cords are followed; the
// delayed gates change state only (no retrigger marks), which their readers see as a gate-on.
//
// Threads: construct/release on the message thread; commands between renders; step on the
// audio thread at the start of each block.

#include "engines/brex/synth/bxmPort.h"

namespace brex
{

class BrexTriggerDelay
{
public:
    static constexpr int kVoices = 32;

    struct Record
    {
        int voiceCount = 0;   // code 128
        float time1Ms = 0.0f; // code 130
        float time2Ms = 0.0f;
        int mode = 0;
    };

    void construct(int voiceCount, int blockLength, int historyLength) noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setInUse(bool inUse) noexcept { inUse_ = inUse; }
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int output, int voice) noexcept
    {
        return &ports_[output <= 0 ? 0 : 1][clampVoice(voice)];
    }
    void connectInput(int input, int voice, const bxmPort* port) noexcept
    {
        inputs_[input <= 0 ? 0 : 1][clampVoice(voice)] = port;
    }
    int count(int output) const noexcept { return output <= 0 ? count1_ : count2_; }

    void step() noexcept;

private:
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void recount() noexcept;

    bxmGateRecord gates_[2][kVoices];
    bxmPort ports_[2][kVoices];
    const bxmPort* inputs_[2][kVoices] = {};
    int counter_[2][kVoices] = {};
    int voiceCount_ = 3;
    int blockLength_ = 44;
    float rate_ = 44100.0f;
    float time1_ = 0.0f;
    float time2_ = 0.0f;
    int count1_ = 0;
    int count2_ = 0;
    int mode_ = 0;
    bool inUse_ = false;
};

} // namespace brex
