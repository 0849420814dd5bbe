#pragma once

// Engine B's vowel filter, for 32 voices: four peaking stages in series (the formants), each
// with a frequency (Hz, 30..20000), gain (dB, at most 30) and Q (0.01..40) moved by its own
// cords, loaded as a set from a table of five vowels by the vowel selector (0..1 in fifths,
// no interpolation between rows) and a vowel-modulation cord. Coefficients glide over 5 ms.
// A voice that goes free starts its formants from zero state at its next note, so no note
// hears the ringing of the one before.
//
// Threads: construct/release on the message thread; commands between renders; process on the
// audio thread, noexcept and allocation-free.

#include "engines/brex/synth/bxmPort.h"
#include "engines/shared/SampledTable.h"
#include "engines/shared/ZeroedArray.h"

#include <memory>

namespace brex
{

class BrexVowelFilter
{
public:
    static constexpr int kVoices = 32;
    static constexpr int kFormants = 4;
    static constexpr int kVowels = 5;
    static constexpr int kInputs = 14; // audio, frequency 1-4, gain 1-4, resonance 1-4, vowel

    struct Record
    {
        int voiceCount = 0;         // 0, code 132
        int index = 0;              // 3: voice (134) or formant (135, 136)
        int state = 18;             // 4
        float frequencyHz = 100.0f; // 5, code 135
        float gainDb = 0.0f;        // 6
        float q = 1.0f;             // 7
        float vowel = 0.0f;         // 8, code 137
        float amounts[3] = {};      // 10-12, code 136: frequency, gain, resonance
        float vowelAmount = 0.0f;   // 13, code 137
    };
    struct Formant
    {
        float frequencyHz = 100.0f;
        float gainDb = 0.0f;
        float q = 1.0f;
    };

    BrexVowelFilter() = default;
    ~BrexVowelFilter() { release(); }
    BrexVowelFilter(const BrexVowelFilter&) = delete;
    BrexVowelFilter& operator=(const BrexVowelFilter&) = delete;

    // The tangent table is the core's (over 0..pi/2), the 512^x table too (over -3..3).
    int construct(int voiceCount, int blockLength, int historyLength,
                  const shared_synth::SampledTable* exp512,
                  const shared_synth::SampledTable* tangent);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;
    int command(int code, const Record& record) noexcept;

    void setInUse(bool inUse) noexcept;
    bool inUse() const noexcept { return inUse_; }
    bxmPort* outputPort(int voice) noexcept { return &ports_[clampVoice(voice)]; }
    void connectInput(int input, int voice, const bxmPort* port) noexcept;

    Formant formant(int k) const noexcept { return settings_[k < 0 ? 0 : (k > 3 ? 3 : k)]; }
    // The frequency a formant of a voice was last designed for.
    float formantInUse(int voice, int k) const noexcept
    {
        return stages_[clampVoice(voice)][k < 0 ? 0 : (k > 3 ? 3 : k)].frequency;
    }

    void process() noexcept;

private:
    struct Stage
    {
        int active = 0;
        int state = 18;
        float frequency = 0.0f, gain = 0.0f, q = 0.0f;
        double target[5] = {1, 0, 0, 0, 0}; // b0, b1, b2, a1, a2
        double coef[5] = {1, 0, 0, 0, 0};
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    static int clampVoice(int v) noexcept { return v < 0 ? 0 : (v >= kVoices ? kVoices - 1 : v); }
    void applyVowel() noexcept;
    void design(double f, double gainDb, double q, double* c) const noexcept;
    void zeroVoice(int v) noexcept;

    shared_synth::ZeroedArray<float> pool_; // zero pages until a voice writes
    float* base_[kVoices] = {};
    bxmPort ports_[kVoices];
    const bxmPort* inputs_[kInputs][kVoices] = {};
    Stage stages_[kVoices][kFormants];
    int state_[kVoices] = {};
    bool processed_[kVoices] = {};
    float lastVowel_[kVoices] = {};
    Formant settings_[kFormants];
    float amounts_[kFormants][3] = {};
    const shared_synth::SampledTable* exp512_ = nullptr;
    const shared_synth::SampledTable* tangent_ = nullptr;
    int voiceCount_ = 3;
    int blockLength_ = 44;
    int historyLength_ = 9;
    float rate_ = 44100.0f;
    double period_ = 1.0 / 44100.0;
    double glide_ = 0.0;
    float vowelAmount_ = 0.0f;
    float vowel_ = -1.0f;
    float vowelInUse_ = 0.0f;
    bool inUse_ = false;
    bool clearPending_ = false;
};

} // namespace brex
