#pragma once

// Engine B's frequency shifter, for 32 voices: the audio input is band-limited by a fixed
// eighth-order elliptic low-pass (flat to about 0.37 x rate), split into two signals 90 degrees
// apart by two all-pass chains, multiplied by a quadrature oscillator and summed two ways:
// output A shifted one way, B the other (which is up depends on the shift's sign), and M a mix
// of the two. The shift (Hz, -5000..5000) is the commanded frequency moved by three modulation
// cords in one of six ranges. The shift's smoothing keeps its 44.1 kHz coefficient at every rate
// (a glide of a few samples), so the sound of a glide differs only by that fraction.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexFrequencyShifter
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kA = 0;
    static constexpr int kB = 1;
    static constexpr int kM = 2;
    static constexpr int kAudio = 0; // inputs: audio, then modulation 1-3
    static constexpr float kMaxShift = 5000.0f;

    struct Record
    {
        int voiceCount = 0;                    // 3, code 35
        float frequencyHz = 100.0f;            // 6, code 34
        float amounts[3] = {1.0f, 1.0f, 1.0f}; // 7-9, code 37
        int range = 1;                         // 10
        float mix = 0.5f;                      // 11
        int voice = 0;                         // 12, code 36
        int state = 18;                        // 13
    };

    BrexFrequencyShifter() = default;
    ~BrexFrequencyShifter() { release(); }
    BrexFrequencyShifter(const BrexFrequencyShifter&) = delete;
    BrexFrequencyShifter& operator=(const BrexFrequencyShifter&) = delete;

    int construct(int voiceCount, int blockLength, int historyLength, const float* sine);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setOutputUsed(int output, bool used) noexcept;
    bool inUse() const noexcept { return used_[0] || used_[1] || used_[2]; }
    bxmPort* outputPort(int output, int voice) noexcept;
    void connectInput(int input, int voice, const bxmPort* port) noexcept;
    float shift() const noexcept { return shift_; }

    void process() noexcept;

private:
    struct Voice
    {
        int state = 18;
        bool active = false;
        double phaseC = 2048.0;
        double phaseS = 0.0;
        double lx[8] = {};
        double ly[8] = {};
        double apIn[10] = {};
        double apOut[10] = {};
    };
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    float target(float m) const noexcept;
    void zeroVoice(int v) noexcept;
    void processVoice(int v) noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* base_[3][kVoices] = {};
    bxmPort ports_[3][kVoices];
    const bxmPort* inputs_[4][kVoices] = {};
    Voice voices_[kVoices];
    float mod_[64] = {};
    const float* sine_ = nullptr;
    bool used_[3] = {};
    bool clearOnce_ = false;
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    double period_ = 1.0 / 44100.0;
    float k_ = 0.3147f;
    int range_ = 1;
    float mix_ = 0.5f;
    float frequency_ = 100.0f;
    float smoothed_ = 100.0f;
    float shift_ = 0.0f;
    float amounts_[3] = {1.0f, 1.0f, 1.0f};
};

} // namespace brex
