#pragma once

// One of engine B's two voice amplifiers (VCA1, VCA2), for 32 voices: the audio input passes a
// DC blocker (corner 16 ln(10) / 2pi, about 5.9 Hz, at every rate) and is multiplied per sample
// by the voice's envelope, by an exponential amplitude modulation 10^(2 x amount x input), and
// by the unit's volume (dB, gliding once per block with a 10 ms constant), then optionally
// soft-clipped at twice the rate. The core sums the playing voices' outputs into its bus.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/SoftClipper.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexVca
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kSounding = 16;
    static constexpr int kFree = 18;

    struct Record
    {
        int voiceCount = 0;    // 0, code 100
        int voice = 0;         // 3
        int state = kFree;     // 4, code 101
        float amAmount = 0.0f; // 5, code 102
        int clip = 0;          // 6, code 103
        float volumeDb = 0.0f; // 7, code 112
    };

    BrexVca() = default;
    ~BrexVca() { release(); }
    BrexVca(const BrexVca&) = delete;
    BrexVca& operator=(const BrexVca&) = delete;

    // 0, or 1 when a buffer or the clipper could not be allocated (nothing is then held).
    int construct(int voiceCount, int blockLength, int historyLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    // Codes 100 (voice count), 101 (voice state), 102 (AM amount), 103 (clip), 104/105 (every
    // voice processed on/off), 112 (volume in dB).
    int command(int code, const Record& record) noexcept;

    // The block of a voice's output (the core's bus reads it).
    const float* output(int voice) const noexcept { return ports_[clampVoice(voice)].data; }
    // In use while the audio input of some voice is patched (the core's bus always reads it).
    bool inUse() const noexcept { return audioConnections_ > 0; }
    void connectAudio(int voice, const bxmPort* port) noexcept;
    void disconnectAudio(int voice) noexcept;
    void connectEnvelope(int voice, const bxmPort* port) noexcept
    {
        envelope_[clampVoice(voice)] = port;
    }
    void disconnectEnvelope(int voice) noexcept { envelope_[clampVoice(voice)] = nullptr; }
    void connectAm(int voice, const bxmPort* port) noexcept { am_[clampVoice(voice)] = port; }

    float volume() const noexcept { return volume_; }
    // The volume at its target at once, for a block after the voices were reset.
    void settleVolume() noexcept { volume_ = volumeTarget_; }
    // Every voice's DC blocker and clipper cleared, as a free voice's are in every block: for a
    // reset, after which a voice the old sound kept running (a solo voice is never freed) would
    // start the new sound on the old one's DC.
    void settleVoices() noexcept
    {
        for (int v = 0; v < kVoices; ++v)
            settle(v);
    }
    void process() noexcept;

private:
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void settle(int v) noexcept;
    // The DC blocker, the gains and the volume over the listed voices' audio (1..kLanes).
    void blockDc(const int* voices, int count) noexcept;

    static constexpr int kLanes = 8;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    std::unique_ptr<float[]> gain_;         // per voice: the block's envelope x modulation
    bxmPort ports_[kVoices];
    float* base_[kVoices] = {};
    const bxmPort* audio_[kVoices] = {};
    const bxmPort* envelope_[kVoices] = {};
    const bxmPort* am_[kVoices] = {};
    int state_[kVoices] = {};
    float amGain_[kVoices] = {};
    // The last block-rate AM exponent and its power of ten per voice: a held AM value (the
    // usual case) skips the power. NaN never matches, so the first block computes.
    float amExponent_[kVoices] = {}; // NaN from construct() on
    float amPower_[kVoices] = {};
    float dc_[kVoices] = {};
    int active_[kVoices] = {};
    shared_synth::SoftClipper clipper_;

    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float amAmount_ = 0.0f;
    float volumeTarget_ = 0.0f;
    float volume_ = 0.0f;
    int clip_ = 0;
    int allVoices_ = 0;
    float amSampleK_ = 0.0f;
    float amBlockK_ = 0.0f;
    float volumeK_ = 0.0f;
    float dcPole_ = 0.0f;
    int audioConnections_ = 0;
    bool clearPending_ = false;
};

} // namespace brex
