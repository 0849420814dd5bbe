#pragma once

// One of engine B's eight envelope generators (VCA1, VCA2 and AUX1-AUX6), for 32 voices. Each
// voice follows its gate input and renders exponential segments, each an approach towards a
// target with a per-sample coefficient: attack (towards 1, or towards the level a retrigger
// found + 1, 1.05 from half level up), slope (towards the peak level, when that is not 1), decay
// (towards the sustain level), sustain, and release (towards 0). A loop setting restarts the attack
// when a release ends while the gate is still on; the restart setting fades every gate-on from the
// current level to 0 in one block first; hold mode turns a release back into decay.
//
// States: 65 restart, 66 attack, 74 slope, 67 decay, 68 sustain, 70 release, 72 finished,
// 73 idle. A unit nobody reads reports 73 for every voice, so a voice whose two VCA envelopes
// are unread never sounds.
//
// Times are milliseconds with floors of 0.3 (attack), 1 (slope, decay) and 10 (release); their
// coefficients are made when the times arrive and again at every rate change. The fast fade
// (0.2 ms) and the sustain follow (2 ms) are fixed at 44.1 kHz values.
//
// Threads: construct/release on the message thread; commands between renders; renderBlock on
// the audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexEnvelope
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kRestart = 65;
    static constexpr int kAttack = 66;
    static constexpr int kDecay = 67;
    static constexpr int kSustain = 68;
    static constexpr int kRelease = 70;
    static constexpr int kFinished = 72;
    static constexpr int kIdle = 73;
    static constexpr int kSlope = 74;
    static constexpr float kMinAttackMs = 0.3f;
    static constexpr float kMinDecayMs = 1.0f;
    static constexpr float kMinReleaseMs = 10.0f;
    static constexpr float kSegmentEnd = 0.001f;
    static constexpr float kReleaseEnd = 0.0001f;
    static constexpr float kRetriggerLimit = 1.5f;
    static constexpr float kRetriggerCap = 1.05f;

    // The fields of the envelope record the unit reads (32-bit words numbered from 0).
    struct Record
    {
        int voiceCount = 0;    // 0, code 52
        float attackMs = 0.0f; // 3
        float slopeMs = 0.0f;  // 4
        float decayMs = 0.0f;  // 5
        float releaseMs = 0.0f;
        float peak = 1.0f;    // 9
        float sustain = 1.0f; // 10
        int loop = 0;         // 14
        int voice = 0;        // 16, code 53
        int restart = 0;      // 17
        int holdMode = 0;     // 19, code 55
    };

    BrexEnvelope() = default;
    ~BrexEnvelope() { release(); }
    BrexEnvelope(const BrexEnvelope&) = delete;
    BrexEnvelope& operator=(const BrexEnvelope&) = delete;

    // kind: 2 for VCA1 and VCA2, 1 for the auxiliary envelopes. 0, or 1 when the buffers could
    // not be allocated (nothing is then held).
    int construct(int voiceCount, int blockLength, int historyLength, int kind);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Codes 52 (voice count), 53 (voice to idle), 54 (times and levels), 55 (hold mode).
    int command(int code, const Record& record) noexcept;

    // Set by the core from the patch graph's reader count; going out of use clears the voices'
    // buffers once in the next block.
    void setInUse(bool inUse) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int voice) noexcept { return &ports_[clampVoice(voice)]; }
    void connectGate(int voice, const bxmPort* port) noexcept { gate_[clampVoice(voice)] = port; }
    void disconnectGate(int voice) noexcept { gate_[clampVoice(voice)] = nullptr; }

    int state(int voice) const noexcept
    {
        return inUse_ ? voices_[clampVoice(voice)].state : kIdle;
    }
    int age(int voice) const noexcept { return voices_[clampVoice(voice)].age; }
    int releaseTime(int voice) const noexcept { return voices_[clampVoice(voice)].releaseCount; }
    float lastLevel(int voice) const noexcept { return voices_[clampVoice(voice)].level; }
    float attackTarget(int voice) const noexcept { return voices_[clampVoice(voice)].target; }

    void renderBlock() noexcept;

private:
    struct Voice
    {
        int state = kIdle;
        float target = 1.0f;
        int age = 0;
        int releaseCount = 0;
        int lastGate = 0;
        float level = 0.0f;
        int loop = 0;
        float slopeStart = 0.0f;
    };

    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    float coefficient(float ms) const noexcept;
    void makeCoefficients() noexcept;
    void renderVoice(int v) noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* buffer_[kVoices] = {};           // history + block
    bxmPort ports_[kVoices];
    const bxmPort* gate_[kVoices] = {};
    Voice voices_[kVoices];

    float samplesPerMs_ = 44.1f;
    float rate_ = 44100.0f;
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    int kind_ = 1;
    int loopSetting_ = 0;
    int restartSetting_ = 0;
    int holdMode_ = 0;
    float attackMs_ = kMinAttackMs;
    float slopeMs_ = kMinDecayMs;
    float decayMs_ = kMinDecayMs;
    float releaseMs_ = kMinReleaseMs;
    float attackK_ = 1.0f;
    float slopeK_ = 1.0f;
    float decayK_ = 1.0f;
    float releaseK_ = 1.0f;
    float fastK_ = 0.1071875f;
    float sustainK_ = 0.0112738f;
    float peak_ = 1.0f;
    float sustain_ = 1.0f;
    float attackScale_ = 1.0f;
    bool inUse_ = false;
    bool clearPending_ = false;
};

} // namespace brex
