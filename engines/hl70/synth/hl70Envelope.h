#pragma once

// One envelope generator of engine C for all 32 voice slots: the VCF or the VCA envelope of
// a layer. Each stage is an exponential approach toward a target beyond the level where it
// stops, so every stage ends in finite time: the attack aims at 1.05 x the attack level, the
// decay and the releases at 0.2 x the attack level below their end levels. A VCF envelope
// (kind 1) runs initial -> attack -> sustain -> initial; a VCA envelope (kind 2) 0 -> 1 ->
// sustain -> 0.
//
// Stages: 65 triggered, 66 attack, 67 decay, 68 sustain, 69 quick release (10 ms, the core's
// sustain mode), 70 release, 72 finished, 73 idle. Times in ms, levels in the unit's output
// units. The gate input (a trigger source) starts the attack on a rising gate or a retrigger
// and the release on a falling one. Five summing inputs scale the levels (kinds 2, 3:
// 10^(1.2 x sum)) and shift the times (kinds 4, 5, 6: 500 ms per unit).
//
// Life: prepare() allocates (before any render), setSampleRate() and the setters run between
// renders, process() and the queries on the audio thread.

#include "engines/hl70/synth/ModSource.h"

#include <memory>

namespace hl70
{

class hl70Envelope
{
public:
    static constexpr int kSlots = 32;
    static constexpr int kVcf = 1;
    static constexpr int kVca = 2;
    static constexpr int kTriggered = 65;
    static constexpr int kAttack = 66;
    static constexpr int kDecay = 67;
    static constexpr int kSustain = 68;
    static constexpr int kQuickRelease = 69;
    static constexpr int kRelease = 70;
    static constexpr int kFinished = 72;
    static constexpr int kIdle = 73;
    static constexpr int kModulationKinds = 5; // kinds 2..6

    hl70Envelope() = default;
    hl70Envelope(const hl70Envelope&) = delete;
    hl70Envelope& operator=(const hl70Envelope&) = delete;

    // 0, or 1 when the buffers could not be allocated (nothing is then held).
    int prepare(int blockSize, int kind, int historyLength);
    void freeBuffers() noexcept;
    void setSampleRate(float rate) noexcept;

    // Slot parameters (times in ms; slot clamped to 0..31).
    void setSlot(int slot, float attackMs, float decayMs, float releaseMs, float initialLevel,
                 float attackLevel, float sustainLevel) noexcept;
    // The sustain pedal's extra release time in ms; every slot's extended release follows.
    void setSustainTime(float ms) noexcept;
    // The slot goes idle (negative acts on 0, above 31 on 31).
    void setIdle(int slot) noexcept;
    void setSustainMode(bool on) noexcept { sustainFlag = on; }

    void trigger(int slot) noexcept { slots[clampSlot(slot)].stage = kTriggered; }
    // Into the release; a negative slot releases slot 0 and answers 0, else answers the slot.
    int release(int slot) noexcept;
    // A slot in release turns to the quick release.
    void hurryRelease(int slot) noexcept;

    void process() noexcept;
    int getState(int slot) const noexcept;
    float level(int slot) const noexcept { return slots[clampSlot(slot)].level; }

    // Routing: the gate source of a slot, the summing inputs (kind 2..6; 0 stored, 1 refused).
    void setSource(int slot, const ModSource* source) noexcept;
    void clearSource(int slot) noexcept { slots[clampSlot(slot)].gate = nullptr; }
    int addModulation(int slot, const ModSource* source, int number, int kind) noexcept;
    void removeModulation(int slot, int kind, int number) noexcept;
    // A reader takes the slot's output: the unit runs while it has readers.
    ModSource* retain(int slot) noexcept;
    void unretain() noexcept;
    const ModSource& output(int slot) const noexcept { return slots[clampSlot(slot)].out.source; }

private:
    struct Slot
    {
        int stage = kIdle;
        float level = 0.0f;
        float attackCoefficient = 1.0f;
        float decayCoefficient = 1.0f;
        float releaseCoefficient = 1.0f;
        float sustainLevel = 1.0f;
        float initialInUse = 0.0f;
        float attackInUse = 1.0f;
        float baseInitial = 0.0f;
        float baseAttack = 0.0f;
        float attackMs = 1.0f;
        float decayMs = 1.0f;
        float releaseMs = 1.0f;
        bool configured = false; // its times were set (setSlot)
        float baseAttackCoefficient = 1.0f;
        float baseDecayCoefficient = 1.0f;
        float baseReleaseCoefficient = 1.0f;
        float extendedReleaseCoefficient = 1.0f;
        const ModSource* gate = nullptr;
        int lastGate = 0;
        SummingInput modulation[kModulationKinds];
        SlotBuffer out;
    };

    static int clampSlot(int slot) noexcept { return slot < 0 ? 0 : (slot > 31 ? 31 : slot); }
    float coefficient(float ms) const noexcept;
    void computeReleaseCoefficients(Slot& s) noexcept;
    void computeBaseCoefficients(Slot& s) noexcept;
    void updateTargets(Slot& s) noexcept;
    void renderSlot(Slot& s) noexcept;

    Slot slots[kSlots];
    std::unique_ptr<float[]> poolStorage;
    float* pool = nullptr;
    float samplesPerMs = 44.1f;
    float rate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    int blockSize = 44;
    int historyLength = 0;
    int kind = kVca;
    bool sustainFlag = false;
    bool active = false;
    bool clearPending = false;
    int users = 0;
    float quickCoefficient = 1.0f;
    float sustainMs = 0.0f;
};
} // namespace hl70
