#pragma once

// The stereo delay of one of engine B's output buses: two lines with their own times (ms, or
// the host tempo times a ratio), feedback of each line into itself and cross-feedback into the
// other (each line's total at most 0.99), and a wet gain; it adds its wet signal to the outputs.
// Mono input (the bus feeds both lines) when the bus's chorus or phaser is off, stereo input
// after it. Each sample is read before the next is pushed, so the effective delay is the time
// plus one sample. Times are limited to 3000 ms; the lines hold 3000 ms at 192 kHz, the highest
// rate the engine takes, so every setting fits at every rate.
//
// Threads: construct/release on the message thread; settings between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/shared/bxmDelayLine.h"

namespace brex
{

class BrexStereoDelay
{
public:
    static constexpr float kMaxTimeMs = 3000.0f;
    static constexpr float kHighestRate = 192000.0f;
    static constexpr float kMaxFeedback = 0.99f;

    struct Record
    {
        float timeLeftMs = 1000.0f;   // 0
        int ratioLeft = 1;            // 1
        float feedbackLeftDb = 0.0f;  // 2
        int ratioRight = 1;           // 3
        float timeRightMs = 1000.0f;  // 4
        float feedbackRightDb = 0.0f; // 5
        float cross1Db = 0.0f;        // 6
        float cross2Db = 0.0f;        // 7
        int tempoSync = 0;            // 8
        float tempo = 120.0f;         // 9
        float wetDb = 0.0f;           // 10
    };

    // 0, or 1 when a line could not be allocated.
    int construct(float rate);
    void release() noexcept;
    void clear() noexcept;
    void setSampleRate(float rate) noexcept;
    int settings(const Record& record) noexcept;

    float timeLeft() const noexcept { return timeL_; }
    float timeRight() const noexcept { return timeR_; }
    float feedbackLeft() const noexcept { return fbL_.target; }
    float crossLeft() const noexcept { return cross1_.target; }

    void processMono(const float* in, float* left, float* right, int n) noexcept;
    void processStereo(const float* inLeft, const float* inRight, float* left, float* right,
                       int n) noexcept;

private:
    struct Glide
    {
        float current = 1.0f;
        float target = 1.0f;
    };
    void process(const float* inLeft, const float* inRight, float* left, float* right,
                 int n) noexcept;

    shared_synth::bxmDelayLine<> line1_;
    shared_synth::bxmDelayLine<> line2_;
    float k_ = 1.0f;
    Glide wet_, fbL_, fbR_, cross1_, cross2_;
    float timeL_ = 1000.0f;
    float timeR_ = 1000.0f;
};

} // namespace brex
