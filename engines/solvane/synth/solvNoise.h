#pragma once

// Engine A's noise source: one white or pink stream (the logistic map, pink by Paul Kellet's
// refined filter), high-passed, in one buffer shared by all voices; voice v reads the window
// v samples before the newest block, so neighbouring voices hear the same noise one sample
// apart. It runs whenever an output is attached, whatever the gates and the rate.
//
// Life: prepare() (message thread) is the only allocation; command(), the output operations and
// process() are noexcept and run on the audio thread or between renders.

#include "engines/solvane/synth/SignalBuffer.h"

#include <memory>

namespace solvane
{

class solvNoise
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kWhite = 3;
    static constexpr int kGateCommand = 38;
    static constexpr int kColourCommand = 39;

    struct Record
    {
        int voice = 0;
        int gate = 18;
        int colour = kWhite;
    };

    solvNoise() = default;
    solvNoise(const solvNoise&) = delete;
    solvNoise& operator=(const solvNoise&) = delete;

    int prepare(int voiceCount, int block, int history);
    void release() noexcept;
    void setSampleRate(float newRate) noexcept;

    int command(int code, const Record& record) noexcept;
    SignalBuffer* attachOutput(int voice) noexcept;
    void releaseOutput(int voice) noexcept;
    void process() noexcept;

    const SignalBuffer& output(int voice) const noexcept
    {
        return outputs[voice < 0 ? 0 : (voice >= kVoices ? kVoices - 1 : voice)];
    }

private:
    std::unique_ptr<float[]> buffer;
    SignalBuffer outputs[kVoices];
    int gates[kVoices] = {};
    int voiceCount = kVoices;
    int block = 44;
    int history = 9;
    int reach = 41;
    int bufferLength = 85;
    float rate = 44100.0f;
    // sqrt(rate / 44100) for the white noise: a sample's level spread over a wider band at a
    // higher rate would leave less of it under the filter's corner; this keeps its density per
    // hertz. Exactly 1 at 44.1 kHz.
    double whiteGain = 1.0;
    double highpassFeedback = static_cast<double>(0.99f);
    double highpassInput = static_cast<double>(0.01f);
    int colour = kWhite;
    double chaos = 0.1;
    double pink[7] = {};
    double highpassState = 0.0;
    int active = 0;
    int clearPending = 0;
    int users = 0;
};

} // namespace solvane
