#pragma once

// The kernel's arpeggiator: turns the keys held on the keyboard into a stepped sequence of
// notes for the upper part (0), the lower part (1) or both. Its settings are the record of
// the global slot 40 (kind 61, no module state); its running state lives in the kernel.
//
// Four routines drive it: the reset (after the build-parts command), note collection (each
// incoming note message within the part's key range), the step clock (once per block) and
// the next-note choice (called by the step clock). The notes it plays go back to the kernel
// as MIDI command words, which the kernel hands to the parts whose switch is on.
//
// Audio thread only (the kernel's block and its commands); allocation-free.

#include "engines/meridan/synth/ModuleState.h"

#include <array>
#include <cstdint>

namespace meridan
{
struct KernelContext;

// Record words of the settings (slot 40).
namespace ArpWord
{
inline constexpr int upper = 7;    // switch: plays part 0
inline constexpr int lower = 8;    // switch: plays part 1
inline constexpr int mode = 10;    // 0 up, 1 down, 2 up and down, 3 random
inline constexpr int octaves = 11; // R: the sequence spans R + 1 octaves
inline constexpr int rate = 13;    // Q14 fraction: steps per minute, or the sync ratio
inline constexpr int sync = 14;    // switch: steps follow the tempo
} // namespace ArpWord

namespace ArpMode
{
inline constexpr int up = 0;
inline constexpr int down = 1;
inline constexpr int upAndDown = 2;
inline constexpr int random = 3;
} // namespace ArpMode

struct ArpeggiatorState
{
    static constexpr int kSlots = 32;
    static constexpr int kMaxOctaves = 10; // R beyond this only reaches keys above 127

    const KernelContext* context = nullptr;
    const ModuleRecord* settings = nullptr; // none before the first reset
    // Held keys (0 = empty) and velocities in arrival order, freed slots reused.
    std::array<uint8_t, kSlots> keys{};
    std::array<uint8_t, kSlots> velocities{};
    int heldCount = 0; // always the number of non-empty slots
    // The held keys compacted in slot order, rebuilt after every note message.
    std::array<uint8_t, kSlots> stepKeys{};
    std::array<uint8_t, kSlots> stepVelocities{};
    int position = 0; // -1 before the first step of a sequence
    int octave = 0;
    int direction = 1;
    bool firstStep = true;
    uint32_t random = 0x1234567u; // the reset leaves it
    float stepTime = 0.0f;        // samples since the last step
    int lastNote = -1;            // the sounding arpeggio note
    bool lastUpper = false;
    bool lastLower = false;
    // Per part 0 and 1: 1 after its switch turned on, 2 after it turned off, 0 none. The
    // kernel serves and clears them.
    std::array<int, 2> requests{};
    bool running = false;
};

// The packed MIDI command word of a note (velocity 0: a note-off): bits 0-7 the command
// code 18, bits 8-15 the status 0x90, bits 16-23 the key, bits 24-31 the velocity.
uint32_t arpeggiatorNoteWord(int key, int velocity) noexcept;
inline int noteWordKey(uint32_t word) noexcept
{
    return static_cast<int>((word >> 16) & 0xFFu);
}
inline int noteWordVelocity(uint32_t word) noexcept
{
    return static_cast<int>(word >> 24);
}

void resetArpeggiator(ArpeggiatorState& a, const KernelContext* context,
                      const ModuleRecord* settings) noexcept;
// Whether the arpeggiator plays part p (its switch for the part is on); false before the
// first reset.
bool arpeggiatorPlaysPart(const ArpeggiatorState& a, int part) noexcept;
// One note message (type 9 note-on, 8 note-off) of part `part`. Returns 0.
int collectArpeggiatorNote(ArpeggiatorState& a, int velocity, int type, int part, int key) noexcept;
// Lets go of every held key (all notes off): the sequence ends, and the next block sends
// the sounding note's note-off.
void releaseArpeggiatorKeys(ArpeggiatorState& a) noexcept;
// The step clock of one block: a note-off word and a note-on word, each 0 when there is
// nothing to send.
void stepArpeggiator(ArpeggiatorState& a, uint32_t& noteOff, uint32_t& noteOn) noexcept;
// The step length in samples for the current settings, tempo and sample rate.
int arpeggiatorStepLength(const ArpeggiatorState& a) noexcept;
// Steps per minute of a rate fraction (sync off).
float arpeggiatorStepsPerMinute(float x) noexcept;

// The setter of slot 40: stores the word and reports the integer value (unit 7), the rate
// as the sync ratio (unit 3) while sync is on, else as steps per minute (unit 2).
void setArpeggiatorParameter(ModuleRecord& record, int parameter, int16_t value, float& display,
                             int& unit) noexcept;
} // namespace meridan
