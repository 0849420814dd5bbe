#pragma once

// One of engine B's four envelope followers, for 32 voices: the signal input is rectified and
// smoothed by a one-pole filter (time in hundredths of a second), and two gates compare a level
// with a threshold (dB) with 1 dB of hysteresis: the above gate is high over the threshold, the
// below gate under it. The level is the follower's own envelope, or the control input when one
// is patched. The any-voice mark of a gate (voice 0's record) is set when a voice newly crosses
// while the gate was already high for another voice, not in every block it stays high, so that
// readers firing on the mark fire once per crossing.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexFollower
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kLevel = 0;
    static constexpr int kAbove = 1;
    static constexpr int kBelow = 2;
    static constexpr int kSignalInput = 0;
    static constexpr int kControlInput = 1;

    struct Record
    {
        int voiceCount = 0;        // 0, code 36
        int voice = 0;             // 3, code 38
        int state = 18;            // 4
        float time = 20.0f;        // 5, code 39: hundredths of a second
        float thresholdDb = -6.0f; // 6
        int mode = 0;              // 8
    };

    BrexFollower() = default;
    ~BrexFollower() { release(); }
    BrexFollower(const BrexFollower&) = delete;
    BrexFollower& operator=(const BrexFollower&) = delete;

    int construct(int voiceCount, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    // The level output's readers and the two gates' readers, from the patch graph.
    void setUse(bool level, bool gates) noexcept;
    bool inUse() const noexcept { return levelUsed_ || gatesUsed_; }
    bxmPort* outputPort(int output, int voice) noexcept;
    void connectInput(int input, int voice, const bxmPort* port) noexcept;

    float coefficient() const noexcept { return k_; }
    float lowerThreshold() const noexcept { return lower_; }
    float upperThreshold() const noexcept { return upper_; }

    void process() noexcept;

private:
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void recompute() noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* base_[kVoices] = {};
    bxmPort ports_[3][kVoices];
    bxmGateRecord gates_[2][kVoices];
    const bxmPort* inputs_[2][kVoices] = {};
    int state_[kVoices] = {};
    float envelope_[kVoices] = {};
    bool written_[kVoices] = {};
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float rate_ = 44100.0f;
    float time_ = 20.0f;
    float k_ = 1.0f;
    float threshold_ = 0.5f;
    float lower_ = 0.5f;
    float upper_ = 0.5f;
    int mode_ = 0;
    bool levelUsed_ = false;
    bool gatesUsed_ = false;
    bool clearPending_ = false;
};

} // namespace brex
