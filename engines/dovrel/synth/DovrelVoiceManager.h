#pragma once

// Voice assignment and keyboard signals of the Dovrel engine.
//
// Note events drained from the note ring become voice assignments in one of four voice groups
// (the engine uses group 0; groups 1 to 3 keep key range 0..0 and no voices). Each group has a
// voice list and an allocation mode: 0 poly with rotation, 1 poly from the first voice,
// 3/4/5 mono (or unison over the list) with low-, high- or last-note priority.
//
// The manager produces the keyboard control signals that voice modules read by signal id:
// pitch bend, modulation wheel, per-voice pressure, gate, key tracking and velocity. A signal
// slot takes a block from the pool on its first user and keeps it.
//
// Threads: noteEvent and updateBlock run on the audio thread inside the control step; the
// setters (bend, wheel, pressure, glide, legato, voice lists) come from the parameter thread
// without a lock, as the rest of the engine.

#include "engines/dovrel/synth/DovrelModule.h"

namespace dovrel
{

class DovrelVoicePool;
class DovrelVoiceManager;

inline constexpr int kDovrelVoices = 32;

class DovrelVoiceGroup
{
public:
    static constexpr int kModePolyRotate = 0;
    static constexpr int kModePolyFirst = 1;
    static constexpr int kModeLowNote = 3;
    static constexpr int kModeHighNote = 4;
    static constexpr int kModeLastNote = 5;

    void start(DovrelVoiceManager* manager) noexcept;

    void noteOn(int key, int velocity) noexcept;
    void noteOff(int key) noexcept; // key -1: all notes off
    // step: the share of a 44.1 kHz block that one block lasts (44100 / rate), so that a glide
    // lasts as long at every rate; its rate counts semitones per 44.1 kHz block.
    void updateGlide(float step = 1.0f) noexcept;

    // List maintenance. appendVoice prints "Couldn't affect voice. Not enough space\n" and
    // refuses when the list already holds 32 voices.
    bool appendVoice(int voice) noexcept;
    void removeVoice(int voice) noexcept;

    // Parameter-thread setters.
    void setMode(int newMode) noexcept { mode = newMode; }
    void setGlideMode(int newGlideMode) noexcept { glideMode = newGlideMode; }
    void setGlideRate(float semitonesPerBlock) noexcept { glideRate = semitonesPerBlock; }
    void setLegato(bool on) noexcept { legato = on ? 1 : 0; }

    // State, readable by tests and the engine.
    int getVoiceCount() const noexcept { return voiceCount; }
    int getVoiceAt(int position) const noexcept { return voiceList[position]; }
    int getNoteAt(int position) const noexcept { return noteAtPosition[position]; }
    int getMode() const noexcept { return mode; }
    int getHeldCount() const noexcept { return heldCount; }
    int getVoicedCount() const noexcept { return voicedCount; }
    int getKeyStamp(int key) const noexcept { return keyStamps[key]; }
    int getClock() const noexcept { return clock; }
    float getGlidePitch(int voice) const noexcept { return glidePitch[voice]; }

private:
    bool isVoiceFree(int voice) const noexcept;
    void retrigger(int voice, int key, int velocity) noexcept;
    void stampKey(int key) noexcept;
    int chooseReplacementKey() const noexcept;
    bool positionPlays(int key) const noexcept;

    int voiceCount = 0;
    int rotation = 0;
    int voiceList[kDovrelVoices] = {};
    float glidePitch[kDovrelVoices] = {};
    int noteAtPosition[kDovrelVoices] = {};
    int mode = kModePolyRotate;
    int voicedCount = 0;
    int clock = 0;
    int heldCount = 0;
    int keyStamps[128] = {};
    int glideActive = 0;
    float glideRate = 1.0f;
    int glideMode = 0; // 0 off, 1 always, 2 only while legato
    int legato = 0;
    DovrelVoiceManager* owner = nullptr;
};

class DovrelVoiceManager
{
public:
    static constexpr int kGroups = 4;
    static constexpr int kAnyChannel = 16;

    // Codes of getSignal.
    static constexpr int kSignalWheel = 0;
    static constexpr int kSignalBend = 1;
    static constexpr int kSignalPressure = 2;
    static constexpr int kSignalGate = 4;
    static constexpr int kSignalKeyTrackA = 6; // 7..9: key tracking B..D
    static constexpr int kSignalVelocity = 104;

    void start(DovrelVoicePool* pool) noexcept;

    // Audio thread (control step). key -1: all notes off. channel 16 = the ring's "any".
    void noteEvent(int key, bool on, int velocity, int channel = kAnyChannel) noexcept;
    void updateBlock() noexcept;

    // Signal slots for the voice's routing. acquire takes a block on the first user (cleared)
    // and keeps it; release only drops a user. Null for a code without slot.
    ModuleOutput* getSignal(int code, int voice) noexcept;
    ModuleOutput* acquireSignal(int code, int voice) noexcept;
    void releaseSignal(int code, int voice) noexcept;

    void setVoicePitch(int voice, float key, int velocity) noexcept;

    // Parameter-thread setters.
    void setPitchBend(float parameterValue) noexcept { bendTarget = 2.0f * parameterValue - 1.0f; }
    void setWheel(float value) noexcept { wheelTarget = value; }
    void setPressure(int voice, float value) noexcept; // voice -1: every voice
    DovrelVoiceGroup& group(int g) noexcept { return groups[g]; }
    const DovrelVoiceGroup& group(int g) const noexcept { return groups[g]; }
    void setGroupRange(int g, int lowest, int highest, int channel) noexcept;

    // Gate requests: applied at the next block.
    void requestGate(int voice, bool on) noexcept
    {
        gateState[voice] = 2;
        gateRequest[voice] = on ? 1 : 0;
    }
    void closeGate(int voice) noexcept { requestGate(voice, false); }
    int getGateState(int voice) const noexcept { return gateState[voice]; }
    int getGateRequest(int voice) const noexcept { return gateRequest[voice]; }
    float gateLevel(int voice) const noexcept { return gate[voice].first(); }
    void setLastTriggered(int voice) noexcept { lastTriggered = voice; }
    int getLastTriggered() const noexcept { return lastTriggered; }
    DovrelVoicePool* getPool() const noexcept { return pool; }

    float getBend() const noexcept { return bendCurrent; }
    float getWheel() const noexcept { return wheelCurrent; }

private:
    void smoothBlock(ModuleOutput& slot, float& current, float target, float coefficient,
                     float snapBelow) noexcept;

    DovrelVoicePool* pool = nullptr;
    DovrelVoiceGroup groups[kGroups];

    float bendTarget = 0.0f;
    float bendCurrent = 0.0f;
    float wheelCurrent = 0.0f;
    float wheelTarget = 0.0f;
    float pressureTarget[kDovrelVoices] = {};
    float pressureCurrent[kDovrelVoices] = {};
    float slowBendCoefficient = 0.0f;
    float fastBendCoefficient = 0.0f;
    float wheelCoefficient = 0.0f;
    float pressureCoefficient = 0.0f;
    float trackingAmount[4] = {};
    int trackingCentre[4] = {};
    int gateState[kDovrelVoices] = {};
    int gateRequest[kDovrelVoices] = {};
    int lastTriggered = 0;

    ModuleOutput bend;
    ModuleOutput wheel;
    ModuleOutput pressure[kDovrelVoices];
    ModuleOutput gate[kDovrelVoices];
    ModuleOutput keyTracking[4][kDovrelVoices];
    ModuleOutput velocity[kDovrelVoices];

    int highestKey[kGroups] = {};
    int lowestKey[kGroups] = {};
    int channelOf[kGroups] = {};
};
} // namespace dovrel
