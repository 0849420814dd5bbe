#pragma once

// Engine A's modulation amount bank: six modulation lines, each scaling one source per voice
// by a per-voice amount and offering the product as a new source (line n: input through
// matrix destination 45 + n, output as matrix source 19 + n). Amount 0 silences a line, a
// negative amount inverts its source.
//
// Life: prepare() (message thread) is the only allocation; command(), the cord operations and
// process() are noexcept and run on the audio thread or between renders.

#include "engines/solvane/synth/SignalBuffer.h"

#include <memory>

namespace solvane
{

class solvModBank
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kLines = 6;
    static constexpr int kAmountCommand = 1;
    static constexpr int kGateCommand = 2;
    static constexpr int kVoiceCountCommand = 5;

    struct Record
    {
        int voice = 0;
        int line = 0;
        int gate = 18;
        int count = kVoices;
        float amount = 1.0f;
    };

    solvModBank() = default;
    solvModBank(const solvModBank&) = delete;
    solvModBank& operator=(const solvModBank&) = delete;

    int prepare(int block, int history, int voiceCount);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    int command(int code, const Record& record) noexcept;
    int connectInput(int line, int voice, const SignalBuffer* buffer) noexcept;
    void disconnectInput(int line, int voice) noexcept;
    SignalBuffer* attachOutput(int line, int voice) noexcept;
    void releaseOutput(int line, int voice) noexcept;
    void process() noexcept;

    const SignalBuffer& output(int line, int voice) const noexcept
    {
        return lines[clampLine(line)].output[clampVoice(voice)];
    }

private:
    struct Line
    {
        int active = 0;
        int clearPending = 0;
        int users = 0;
        int gate[kVoices];
        int running[kVoices];
        float amount[kVoices];
        float amountTarget[kVoices];
        const SignalBuffer* input[kVoices];
        SignalBuffer output[kVoices];
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    static int clampLine(int l) noexcept { return l < 0 ? 0 : (l >= kLines ? kLines - 1 : l); }
    void clearBuffer(SignalBuffer& b) const noexcept;

    std::unique_ptr<float[]> storage;
    Line lines[kLines];
    int voiceCount = kVoices;
    int block = 44;
    int history = 9;
    float rate = 44100.0f;
    float coefficient = 1.0f;
};

} // namespace solvane
