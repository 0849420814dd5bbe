#pragma once

// The sound engine of Dovrel (engine E), embedded by value in the plug-in object.
//
// All synthesis happens in blocks of exactly 32 samples. Callers ask for any number of
// samples (the player in sub-blocks of 44): a 64-sample stereo FIFO absorbs the difference.
// Each call renders at most one block, when the FIFO holds fewer samples than asked for, and
// hands out as much as it holds, up to the amount asked for; the caller calls again until its
// buffer is full (see processReplacing).
//
// A block: control step of the voice pool (note ring drained, keyboard signals, global LFOs
// and noise), every voice rendered, the active voices mixed (centre into both channels, the
// panner's right and left outputs into their sides), chorus and delay when switched on, the
// 440 Hz reference tone when switched on, then the smoothed output gain (40 ms).
//
// Threads: processReplacing / processAccumulating run on the audio thread. noteEvent may be
// called from any thread (the note ring is safe for several producers). Parameter setters,
// reset and setSampleRate come from the parameter thread without a lock; route changes and
// buffer clears must not overlap a render (the owner keeps them apart, for example with its
// busy flag during a rate change).

#include "DovrelModule.h"
#include "DovrelVoicePool.h"

class DovrelSynth
{
public:
    static constexpr int kFifoCapacity = 64;
    static constexpr int kMaxVoices = kDovrelVoices;

    DovrelSynth();
    ~DovrelSynth();
    DovrelSynth(const DovrelSynth&) = delete;
    DovrelSynth& operator=(const DovrelSynth&) = delete;

    // Once, from the engine's start. 0 on success, 1 when an allocation failed (everything is
    // then released and the engine must not process).
    int prepare();
    // Frees the FIFO and effect buffers; safe to call twice.
    void release() noexcept;

    // count: in, samples wanted; out, samples delivered. more: 1 when samples are left in the
    // FIFO after the call. Replacing writes, accumulating adds. Both return 0.
    int processReplacing(int& count, float* left, float* right, int& more) noexcept;
    int processAccumulating(int& count, float* left, float* right, int& more) noexcept;

    // Voices cleared, delay buffers and FIFO contents zeroed (the fill count is kept: samples
    // already counted come out as silence).
    void reset() noexcept;

    // Engine-wide rate change; the caller keeps renders out while it runs.
    void setSampleRate(float rate) noexcept;

    // The note entry: velocity > 0 plays the note clamped to 21..127; velocity 0 releases it
    // (note -1: all notes off). False when the note ring is full and the event was dropped.
    bool noteEvent(int note, int velocity) noexcept;
    void allNotesOff() noexcept { pool.allNotesOff(); }

    // Parameters written directly by the engine.
    void setOutputGain(float target) noexcept { gainTarget = target; }              // parameter 106
    void setReferenceTone(bool on) noexcept { toneSwitch = on ? 1 : 0; }            // parameter 142
    void setPitchBend(float value) noexcept { pool.manager().setPitchBend(value); } // 103
    void setWheel(float value) noexcept { pool.manager().setWheel(value); }         // 104
    void setPressure(float value) noexcept { pool.manager().setPressure(-1, value); } // 105

    // Voice allocation: voice count 1..32 (parameter 192) and play mode with the unison switch
    // (parameters 191 and 141). Both send all notes off first.
    void setVoiceCount(int n) noexcept;
    void setPlayMode(int unison) noexcept;
    void setPlayModeValue(int mode) noexcept { playMode = mode; }
    // Parameter 191's choice (0..4) to the allocation mode: 0 -> 1, 1 -> 0, 2 -> 3, 3 -> 4,
    // anything else -> 5.
    static int playModeFromChoice(int choice) noexcept;

    // Wiring. wireVoiceDefaults is the preparation wiring of one voice (module counts,
    // module defaults, key tracking and pitch bend into the oscillators); it gives no audio
    // route. connectBasicVoicePath gives a voice the smallest audible path: oscillator A's
    // saw into amplifier 0, shaped by envelope generator 0 on the voice gate; the model
    // routes replace it.
    void wireVoiceDefaults(int voice) noexcept;
    void connectBasicVoicePath(int voice) noexcept;
    void disconnectBasicVoicePath(int voice) noexcept;

    // Effect switches (the units themselves plug in here).
    void setChorusSwitch(bool on) noexcept { chorusSwitch = on ? 1 : 0; }
    void setDelaySwitch(bool on) noexcept { delaySwitch = on ? 1 : 0; }

    DovrelVoicePool& voicePool() noexcept { return pool; }

    // State for tests and the owner.
    int getFifoFill() const noexcept { return fifoFill; }
    float getReferencePhase() const noexcept { return tonePhase; }
    float getOutputGain() const noexcept { return gain; }
    float getGainCoefficient() const noexcept { return gainCoefficient; }
    int getVoiceCount() const noexcept { return voiceCount; }
    int getPlayMode() const noexcept { return playMode; }
    bool isPrepared() const noexcept { return fifoLeft != nullptr; }

private:
    template <bool Accumulate>
    int process(int& count, float* left, float* right, int& more) noexcept;
    void renderBlock(float* left, float* right) noexcept;
    void rebuildGroupList(int n) noexcept;
    void refreshGainCoefficient() noexcept;

    int chorusSwitch = 0;
    int delaySwitch = 0;
    DovrelVoicePool pool;

    float* fifoLeft = nullptr;
    float* fifoRight = nullptr;
    int fifoFill = 0;
    int fifoCapacity = 0;

    float gainTarget = 0.0f;
    float gain = 0.0f;
    float gainCoefficient = 0.0f;
    int toneSwitch = 0;
    float tonePhase = 0.0f;

    // Per voice: its signals 72 (centre), 73 (kept, not mixed), 74 (right), 75 (left).
    ModuleOutput* voiceOutputs[kMaxVoices][4] = {};

    int voiceCount = 1;
    int unison = 0;
    int playMode = 0;
};
