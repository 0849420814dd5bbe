#pragma once

// The chorus of one of engine B's output buses: the bus signal (mono) feeds a delay line that
// each output reads with one, two or three taps whose common delay (ms) is scaled by slow sine
// modulators (up to 4x either way at full depth), and a fourth modulator pulls the two
// channels' delays apart. It adds its stereo wet signal to the outputs. The taps read with the
// line's sign-inverted spline. The line holds 1000 ms at 192 kHz, the highest rate the engine
// takes; longer reads stay inside the line.
//
// Threads: construct/release on the message thread; settings between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/shared/bxmDelayLine.h"

#include <memory>

namespace brex
{

class BrexChorus
{
public:
    static constexpr int kTable = 8192;

    struct Record
    {
        int taps = 0;              // 2: 0 one tap, 1 two, other three
        float rateHz = 0.5f;       // 3
        float depth = 0.5f;        // 4
        float stereoRateHz = 0.2f; // 5
        float stereoDepth = 0.4f;  // 6
        float delayMs = 5.0f;      // 7
        float levelDb = 0.0f;      // 8
    };

    // 0, or 1 when a line or the modulators' tables could not be allocated.
    int construct(float rate, const float* sine);
    void release() noexcept;
    // Empties the line and restarts the sweep (a preset load); the settings stay.
    void clear() noexcept;
    void setSampleRate(float rate) noexcept;
    int settings(const Record& record) noexcept;

    float levelTarget() const noexcept { return levelTarget_; }

    // Adds the wet signal of n input samples to left and right.
    void process(float* left, int n, const float* in, float* right) noexcept;

private:
    struct Modulator
    {
        double frequency = 0.015;
        double phase = 0.0;
        float value = 0.0f;
    };
    float tick(Modulator& m) noexcept;
    float factor(const Modulator& m, float depth) const noexcept;

    shared_synth::bxmDelayLine<> line_; // the mono input, read by both channels
    const float* power_ = nullptr;      // the shared BrexPowerCurve
    const float* sine_ = nullptr;
    Modulator mod_[4];
    double step_ = 1.0 / 44100.0;
    float k_ = 1.0f;
    float levelTarget_ = 1.0f, level_ = 1.0f;
    float depthTarget_ = 0.5f, depth_ = 0.5f;
    float delayTarget_ = 5.0f, delay_ = 5.0f;
    int taps_ = 0;
    float stereoDepth_ = 0.1f;
    float m1_ = 0.0f, m2_ = 0.0f, m3_ = 0.0f;
    float offsetL_ = 0.0f, offsetR_ = 0.0f;
};

} // namespace brex
