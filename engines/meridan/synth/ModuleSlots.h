#pragma once

// The fixed vocabulary of engine F's patches: 41 module slots per program, each with a
// fixed kind, instance and scope (group), and the numeric conventions the kernel shares.
//
// Slots 0-19 are voice modules (one state per sounding voice), 20-31 part modules (one per
// part), 32-40 global modules (one per kernel). Streams and command words name a module by
// the triple (instance, group, kind); findModuleSlot turns it back into a slot.
//
// Everything here is constant and thread-free.

#include <cstdint>

namespace meridan
{
inline constexpr int kNumSlots = 41;
inline constexpr int kNumPartSlots = 32; // slots held in a part program (0-31)
inline constexpr int kFirstGlobalSlot = 32;
inline constexpr int kNumKinds = 64;
inline constexpr int kNumInputPorts = 201;
inline constexpr int kBlockLength = 32; // samples of one control block
inline constexpr int kNumParts = 4;
inline constexpr int kNumVoices = 32;
inline constexpr uint8_t kNoPool = 255;

// Q14: 16384 = 1.0; a normalised float becomes Q14 by truncation toward zero.
inline constexpr float kQ14One = 16384.0f;
// NaN gives 0, and a value no int32 holds the nearer int16 end, where the conversion would
// be undefined.
inline int16_t toQ14(float x) noexcept
{
    const float q = x * kQ14One;
    if (!(q > -2147483648.0f && q < 2147483648.0f))
        return q > 0.0f ? int16_t{32767} : q < 0.0f ? int16_t{-32768} : int16_t{0};
    return static_cast<int16_t>(static_cast<int32_t>(q));
}

// Module groups.
inline constexpr int kGroupVoice = 0;
inline constexpr int kGroupPart = 1;
inline constexpr int kGroupGlobal = 2;

// Module kinds that the kernel itself names.
namespace Kind
{
inline constexpr int gate = 1;
inline constexpr int keySource = 2;
inline constexpr int oscillator = 3;
inline constexpr int filter = 4;
inline constexpr int envelope = 6;
inline constexpr int amplifier = 7;
inline constexpr int lfo = 8;
inline constexpr int oscMixer = 9;
inline constexpr int ringModulator = 13;
inline constexpr int noEffect = 22;
inline constexpr int chorusFlanger = 24;
inline constexpr int stereoDelay = 28;
inline constexpr int reverb = 29;
inline constexpr int distortion = 32;
inline constexpr int paramEq = 34;
inline constexpr int phaser = 38;
inline constexpr int stereoPhaser = 40;
inline constexpr int sequencer = 41;
inline constexpr int trelix = 42;
inline constexpr int noise = 44;
inline constexpr int voiceAssign = 45;
inline constexpr int partMixer = 46;
inline constexpr int outputMixer = 48;
inline constexpr int effectSlot = 49;
inline constexpr int connectionList = 50;
inline constexpr int partBuses = 58;
inline constexpr int lfoDelay = 59;
inline constexpr int arpeggiator = 61;
inline constexpr int partSink = 62;
} // namespace Kind

// Global slots the kernel addresses directly.
namespace Slot
{
inline constexpr int transportGate = 32;
inline constexpr int partMixer = 33;
inline constexpr int outputMixer = 34;
inline constexpr int effect1 = 35;
inline constexpr int effect2 = 36;
inline constexpr int effect3 = 37;
inline constexpr int globalConnections = 38;
inline constexpr int partBuses = 39;
inline constexpr int arpeggiator = 40;
} // namespace Slot

// The slot that holds the given instance of the kind in the group, or -1. Group values
// above 1 all use the global list.
int findModuleSlot(int instance, int group, int kind) noexcept;

// The slot table's columns; a slot outside 0-40 answers -1 (0 for the record length).
int slotKind(int slot) noexcept;
int slotInstance(int slot) noexcept;
int slotGroup(int slot) noexcept;
// Words of the slot's record in a part block (slots 0-31; 0 = not held there).
int slotRecordLength(int slot) noexcept;
// First input-port index of the slot, or -1 when it has no input ports.
int slotInputBase(int slot) noexcept;
int slotInputCount(int slot) noexcept;
// Pool index of a kind (0-6), or kNoPool for kinds without a module state.
uint8_t kindPool(int kind) noexcept;
} // namespace meridan
