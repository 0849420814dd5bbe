#pragma once

// The low-frequency oscillators of engine C, computed once per block (control rate): the
// per-voice LFO unit (32 independent LFOs; the core holds two) and the single vibrato LFO.
// Waveform codes: 64 sine, 65 square (0/1), 66 rising and 67 falling sawtooth (+1..-1), 68
// triangle, 69 random (0..1, one value per unit and block), 70 sample and hold of the random
// value, 71 (per-voice only) sample and hold of an input. Rates in Hz, tempo in beats per
// minute; a tempo division d >= 0 gives d x tempo / 60 Hz, a negative one tempo / (60 |d|).
//
// Life: init() allocates (before any render); setters between renders; process() and
// endBlock() on the audio thread.

#include "engines/hl70/synth/ModSource.h"

#include "engines/shared/LogisticMap.h"

#include <memory>

namespace hl70
{

// The waveform state both LFO kinds share.
struct hl70LfoState
{
    int waveform = 64;
    float baseRate = 0.1f;
    int tempoSync = 0;
    float tempo = 120.0f;
    int division = 1;
    float rate = 0.1f;
    float period = 10.0f;
    float symmetry = 0.5f;
    float fallingSlope = 0.0f;
    float risingSlope = 0.0f;
    float threshold = 0.0f;
    bool recompute = true;
    float tablePhase = 0.0f;
    double ramp = 1.0;
    double triangle = 1.0;
    bool risingHalf = false;
    float holdTime = 0.0f;
    float held = 0.0f;
    int cycleCounter = 0;
    bool cycleStarted = false;

    void recomputeSlopes(float minimumRate) noexcept;
    // One block of blockTime seconds; `random` is the unit's logistic value, `holdInput` the
    // sample-and-hold input's value. Answers the waveform's value.
    float step(float blockTime, const float* sine, int sineLength, float random, float holdInput,
               bool rampWanted) noexcept;
    void restart(float phase, int sineLength) noexcept;
};

class hl70VoiceLfo
{
public:
    static constexpr int kSlots = 32;

    hl70VoiceLfo();
    ~hl70VoiceLfo();
    hl70VoiceLfo(const hl70VoiceLfo&) = delete;
    hl70VoiceLfo& operator=(const hl70VoiceLfo&) = delete;

    // A sine table handed in (sineLength entries plus a guard) stays the caller's; without one
    // the unit computes and owns a table of 8192.
    int init(float rate, int blockLength, int historyLength, const float* sineTable,
             int sineLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Code 53: waveform, base rate (Hz), tempo sync, tempo (0 means 120), division.
    void setParameters(int slot, int waveform, float rate, int tempoSync, float tempo,
                       int division) noexcept;
    // Code 102: follow another voice slot's LFO (0..31), or -1 for its own.
    void setFollow(int slot, int index) noexcept;

    // Kinds 80 (rate, summing), 81 (amplitude, summing), 82 (sample-and-hold input), 83
    // (restart trigger). 0, or 1 for a full summing input or unknown kind.
    int connectInput(int kind, int slot, const ModSource* source, int number) noexcept;
    void disconnectInput(int kind, int slot, int number) noexcept;
    // A reader takes a slot's value output; the first one restarts it at a random phase.
    ModSource* takeOutput(int slot) noexcept;
    void releaseOutput(int slot) noexcept;
    void restart(int slot, float phase) noexcept;

    void process() noexcept;
    void endBlock() noexcept;
    const ModSource& output(int slot) const noexcept;
    float currentRate(int slot) const noexcept;

private:
    struct Voice;
    std::unique_ptr<Voice[]> voicesStorage;
    Voice* voices = nullptr;
    std::unique_ptr<float[]> poolStorage;
    float* pool = nullptr;
    std::unique_ptr<float[]> ownSine;
    const float* sine = nullptr;
    int sineLength = 8192;
    float rate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    int block = 44;
    int history = 0;
    shared_synth::LogisticMap random{0.1, 0.999999};
};

class hl70VibLfo
{
public:
    static constexpr float kMaxRate = 500.0f;

    hl70VibLfo() = default;
    hl70VibLfo(const hl70VibLfo&) = delete;
    hl70VibLfo& operator=(const hl70VibLfo&) = delete;

    // A sine table handed in (sineLength entries plus a guard) stays the caller's; without one
    // the unit computes and owns a table of 8192.
    int init(float rate, int blockLength, int historyLength, const float* sineTable,
             int sineLength);
    void release() noexcept;
    void setSampleRate(float rate) noexcept;

    // Code 57 (type 1): waveform and base rate (Hz).
    void setParameters(int waveform, float rate) noexcept;
    // Code 64 (type 3): depth of the rate input (64^(input x depth)).
    void setRateDepth(float depth) noexcept { rateDepth = depth; }
    void connectRate(const ModSource* source) noexcept { rateInput = source; }
    void disconnectRate() noexcept
    {
        rateInput = nullptr;
        lfo.recompute = true;
    }
    ModSource* takeOutput() noexcept;
    void releaseOutput() noexcept;

    void process() noexcept;
    void endBlock() noexcept;
    const ModSource& output() const noexcept { return out.source; }
    float currentRate() const noexcept { return lfo.rate; }

private:
    hl70LfoState lfo;
    std::unique_ptr<float[]> poolStorage;
    float* pool = nullptr;
    std::unique_ptr<float[]> ownSine;
    SlotBuffer out;
    SlotBuffer cycle;
    const float* sine = nullptr;
    int sineLength = 8192;
    const ModSource* rateInput = nullptr;
    float rateDepth = 0.0f;
    float rate = 44100.0f;
    int block = 44;
    int history = 0;
    shared_synth::LogisticMap random{0.1, 0.9999999};
    int users = 0;
};
} // namespace hl70
