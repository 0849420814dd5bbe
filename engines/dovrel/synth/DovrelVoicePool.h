#pragma once

// Everything that produces the Dovrel engine's voices: the block pool from which every
// per-block signal is taken, the 32 voices, the voice manager, the three global LFO units, the
// global noise source and the note ring. Once per 32-sample block its control step drains the
// note ring and runs the global control sources before the voices render.
//
// Threads: runControlStep on the audio thread. postNote from any thread (the ring is safe for
// several producers). Routing, setSampleRate and allNotesOff on the parameter thread.

#include "engines/dovrel/synth/CLfo.h"
#include "engines/dovrel/synth/CNoise.h"
#include "engines/dovrel/synth/DovrelModule.h"
#include "engines/dovrel/synth/DovrelNoteRing.h"
#include "engines/dovrel/synth/DovrelVoice.h"
#include "engines/dovrel/synth/DovrelVoiceManager.h"

namespace dovrel
{

// Per-voice drift values, handed to each voice at start.
extern const float kDovrelVoiceDrift[kDovrelVoices];

class DovrelVoicePool
{
public:
    static constexpr int kGlobalLfos = 3;

    DovrelVoicePool() = default;
    DovrelVoicePool(const DovrelVoicePool&) = delete;
    DovrelVoicePool& operator=(const DovrelVoicePool&) = delete;

    // Start state: rate values at their 44100 defaults, free list rebuilt, note ring empty,
    // manager, global LFOs and noise initialised, every voice started. Returns 0.
    int start() noexcept;

    // Takes the host rate (Hz, > 0) and recomputes every rate-dependent value of the voices and
    // the global LFOs. No render may run meanwhile.
    void setSampleRate(float rate) noexcept;

    // This engine's rate values; every module of the pool keeps a pointer to them.
    const DovrelRate& rate() const noexcept { return engineRate; }
    // Samples per millisecond and inverse rate derived anew from the stored rate (set-up only).
    void rederiveRate() noexcept { engineRate.rederive(); }

    // Any thread. code: key (note on, value = velocity), -key (note off), -1 (all notes off).
    // False when the ring is full: the event is dropped, pending events are kept.
    bool postNote(int code, int value) noexcept { return noteRing.post(code, value); }

    // Posts all notes off and silences every voice's held envelopes at once.
    void allNotesOff() noexcept;

    // Audio thread, first step of every block.
    void runControlStep() noexcept;

    // Block buffers.
    float* takeBuffer() noexcept { return blocks.takeBuffer(); }
    void returnBuffer(float* buffer) noexcept { blocks.returnBuffer(buffer); }
    BlockPool* blockPool() noexcept { return &blocks; }
    int freeBufferCount() const noexcept { return blocks.freeCount(); }

    // Global destinations 119..123 (LFO units 1 and 2 lists 6/7, noise input) for one voice.
    bool connectGlobal(int voice, int source, int destination) noexcept;
    void disconnectGlobal(int voice, int source, int destination) noexcept;
    void setGlobalAmount(int voice, int source, float amount, int destination) noexcept;

    DovrelVoice& voice(int v) noexcept { return voices[v]; }
    DovrelVoiceManager& manager() noexcept { return voiceManager; }
    CLfo& globalLfo(int i) noexcept { return globalLfos[i]; }
    CNoise& globalNoise() noexcept { return noise; }
    DovrelNoteRing& ring() noexcept { return noteRing; }

    void setTickingLfoCount(int n) noexcept { tickingLfoCount = n; }
    void setNoiseSwitch(bool on) noexcept { noiseSwitch = on ? 1 : 0; }
    int getTickingLfoCount() const noexcept { return tickingLfoCount; }
    int getNoiseSwitch() const noexcept { return noiseSwitch; }

private:
    DovrelRate engineRate;
    BlockPool blocks;
    DovrelVoice voices[kDovrelVoices];
    DovrelVoiceManager voiceManager;
    CLfo globalLfos[kGlobalLfos];
    int tickingLfoCount = 0;
    CNoise noise;
    int noiseSwitch = 0;
    DovrelNoteRing noteRing;
};
} // namespace dovrel
