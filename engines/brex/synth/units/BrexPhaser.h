#pragma once

// The phaser of one of engine B's output buses, the alternative to its chorus: the mono bus
// feeds a left and a right chain of 6 or 12 first-order allpass sections whose break frequency
// (Hz, 20..22000) follows a sine modulator through 4^(value x depth) around a centre, with the
// last section fed back through five one-pole low-passes (feedback at most 0.99). It adds the
// two phased signals, wet only, to the outputs. A run of more than twelve exactly-zero input
// samples clears every state, so the chains do not ring on in silence; zeros inside sound do
// not count.
//
// Threads: construct/release on the message thread; settings between renders; process on the
// audio thread, noexcept and allocation-free.

#include <algorithm>
#include <memory>

namespace brex
{

class BrexPhaser
{
public:
    static constexpr int kTable = 8192;
    static constexpr int kMaxSections = 12;
    static constexpr int kLowpasses = 5;
    static constexpr float kMaxFeedback = 0.99f;

    struct Record
    {
        int type = 12;            // 2: 6 sections, any other value 12
        float centreHz = 100.0f;  // 3
        float rateHz = 0.015f;    // 4
        float depth = 0.5f;       // 5
        float feedback = 0.0f;    // 6
        float stereoDepth = 0.0f; // 7
        float wetDb = 0.0f;       // 8
    };

    // 0, or 1 when the modulator's tables could not be allocated.
    int construct(float rate, const float* sine);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int settings(const Record& record) noexcept;
    void clear() noexcept;

    int sections() const noexcept { return type_ == 6 ? 6 : kMaxSections; }
    float sweepLeft() const noexcept { return fL_; }
    float sweepRight() const noexcept { return fR_; }
    float feedbackInUse() const noexcept { return std::min(feedback_, kMaxFeedback); }
    int zeroCount() const noexcept { return zeros_; }

    // Adds the right chain to outA and the left chain to outB for n input samples.
    void process(float* outA, int n, const float* in, float* outB) noexcept;

private:
    struct Channel
    {
        double apIn[2][kMaxSections] = {}; // [form: 12, 6][section]
        double apOut[2][kMaxSections] = {};
        double lpIn[kLowpasses] = {};
        double lpOut[kLowpasses] = {};
        double last[2] = {};
    };
    double runChannel(Channel& c, double x, double fc) noexcept;
    float curve(float x) const noexcept;

    const float* curve_ = nullptr; // the shared BrexPowerCurve
    const float* sine_ = nullptr;
    Channel left_, right_;
    float rate_ = 44100.0f;
    float k_ = 1.0f;
    float wetTarget_ = 1.0f, wet_ = 1.0f;
    float centreTarget_ = 100.0f, centre_ = 100.0f;
    float depthTarget_ = 0.5f, depth_ = 0.5f;
    float feedbackTarget_ = 0.0f, feedback_ = 0.0f;
    int type_ = 12;
    float fL_ = 100.0f, fR_ = 100.0f;
    int zeros_ = 0;
    double twoPiOverRate_ = 0.0;
    double rateOverPi_ = 0.0;
    double modRate_ = 0.015;
    double stereoOffset_ = 0.0;
    double phaseL_ = 0.0;
};

} // namespace brex
