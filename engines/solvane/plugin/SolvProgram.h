#pragma once

// Engine A's program record: the unit of the host chunk, 740 bytes exactly as they lie in
// memory (32-bit little-endian floats, then two zero-terminated texts).
//
// Plain data: written on the message thread (chunks, program re-sends) and by the parameter
// path on whichever thread it runs; the plug-in class keeps the two apart.

#include <cstddef>
#include <cstdint>

namespace solvane
{

struct SolvProgram
{
    static constexpr int32_t kSlotCount = 148;
    static constexpr int32_t kPathSize = 98;
    static constexpr int32_t kNameSize = 50;
    static constexpr int32_t kFloatCount = 185; // the whole record, for the program copy
    // Slots of the bank, sub-bank and preset positions (index / count).
    static constexpr int32_t kBankSlot = 144;
    static constexpr int32_t kSubBankSlot = 145;
    static constexpr int32_t kPresetSlot = 146;
    static constexpr int32_t kMidiChannelSlot = 24;

    float slots[kSlotCount];
    char path[kPathSize]; // "bank/sub-bank/preset"
    char name[kNameSize]; // at most 49 characters

    // The default program: name "defaut" and the default slots. Slots 24 (MIDI channel), 30
    // and 144-146 (positions) keep their values; the path is left as it is.
    void setDefault() noexcept;
};
static_assert(sizeof(SolvProgram) == 740, "the host chunk is 740 bytes");
static_assert(offsetof(SolvProgram, path) == 592, "the preset path starts at byte 592");
static_assert(offsetof(SolvProgram, name) == 690, "the program name starts at byte 690");

} // namespace solvane
