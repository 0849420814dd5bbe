#pragma once

// Engine B's one parameter table: for every parameter index 0 to 798 its preset-text key,
// the program float that getParameter and setParameter use, the float a preset text fills,
// its kind, the default preset's value and the module group its update sends to the core.
// Indices 0 to 390 are the host-visible ones.
//
// Plain constant data and pure lookups: any thread (the key lookups compare texts, so they
// stay off the render path).

#include "engine_framework/ParameterKeyTable.h"
#include "engine_framework/ParameterRange.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace brex
{

enum class BrexParameterKind : uint8_t
{
    number, // a decimal value, normally 0 to 1
    cord,   // a patch-source number as a float, -1 for no cord; written by source name
    action, // a push button of the step sequencer: a preset text cannot set it
    menu    // a bank, sub-bank or preset position: a preset text cannot set it
};

// The module group a parameter belongs to: setting any member reads the whole group from the
// program, converts it and sends it to the core as the group's commands (CBrex::update).
enum class BrexUpdate : uint8_t
{
    none, // stored only: another group's update reads it
    cord, // the patch cord of the index's destination
    vcaEnvelope,
    auxEnvelope,
    vcaLevel,
    filterBank,
    filterBankVolume,
    filterSettings,
    filterModulation,
    filterSequencer,
    oscillatorSettings,
    oscillatorFm,
    oscillatorPwm,
    oscillatorSequencer,
    mixerChannel,
    noise,
    master,
    followerBases,
    busGains,
    testTone,
    glide,
    playMode,
    detune,
    voices,
    followerScales,
    wheel,
    lfo,
    delay,
    chorus,
    chorusSwitches,
    sequencerSettings,
    sequencerStep,
    pads,
    phaser,
    effectSelector,
    follower,
    keyFollower,
    sampleHold,
    ringModulator,
    frequencyShifter,
    vowel,
    vowelFormant,
    triggerDelay,
    // The sequencer's push buttons (unit: the button's latch).
    sequencerStart,
    sequencerStop,
    sequencerRow,        // field: the row
    sequencerStepAndRow, // field: the step
    selection,           // a bank, sub-bank or preset position
};
constexpr std::size_t kBrexUpdateCount = static_cast<std::size_t>(BrexUpdate::selection) + 1;

// Where a parameter goes: its group, the group's unit (from 0: envelope, filter, oscillator,
// mixer channel, LFO, step, follower...) and, for the few groups that need it, a field.
struct BrexTarget
{
    BrexUpdate update = BrexUpdate::none;
    int8_t unit = 0;
    int8_t field = 0;
};

struct BrexParameterInfo
{
    const char* key;      // null for the six indices without a key
    int16_t programFloat; // 1 to 817
    int16_t textFloat;    // the float a preset text fills, -1 when it fills none
    BrexParameterKind kind;
    float defaultValue; // NaN when the default preset leaves the float alone
    BrexTarget target;
};

class BrexParameterTable final : public ParameterKeyTable, public ParameterRange<799, 391>
{
public:
    // The row of index p; p must be 0 to 798.
    static const BrexParameterInfo& info(int32_t p) noexcept
    {
        return rows[static_cast<std::size_t>(p)];
    }
    // The program float of index p, or -1 outside 0 to 798.
    static int32_t programFloatOf(int32_t p) noexcept
    {
        return isIndex(p) ? rows[static_cast<std::size_t>(p)].programFloat : -1;
    }
    // The host-visible decimal values, 0 to 1; cords, actions and menus carry codes.
    static bool isNormalised(int32_t p) noexcept
    {
        return isHostParameter(p) &&
               rows[static_cast<std::size_t>(p)].kind == BrexParameterKind::number;
    }
    static bool isCord(int32_t p) noexcept
    {
        return isIndex(p) && rows[static_cast<std::size_t>(p)].kind == BrexParameterKind::cord;
    }

    // The index of a key (exact match), or -1 for a word that is no key.
    static int32_t indexOfKey(const char* key) noexcept;

    int32_t findParameter(const char* key) const override { return indexOfKey(key); }
    const char* getKey(int32_t p) const override { return isIndex(p) ? info(p).key : nullptr; }

    // The floats of one program record.
    static constexpr int32_t kProgramFloatCount = 818;

    // Indices the plug-in layer names in code.
    static constexpr int32_t kVca1ReleaseTime = 3;
    static constexpr int32_t kVca1Level = 6;
    static constexpr int32_t kFilter1Cutoff = 40;
    static constexpr int32_t kFilter1Fm1Amount = 43;
    static constexpr int32_t kFilter1Fm2Amount = 44;
    static constexpr int32_t kFilter1Fm3Amount = 45;
    static constexpr int32_t kOscillator1Fm1Amount = 65;
    static constexpr int32_t kMixerGain1 = 190;
    static constexpr int32_t kMixerAmGain1 = 206;
    static constexpr int32_t kLfo2Rate = 230;
    static constexpr int32_t kLfo2Delay = 232;
    static constexpr int32_t kLfo2Fade = 233;
    static constexpr int32_t kSequencerRate = 236;
    static constexpr int32_t kPitchBend = 243;
    static constexpr int32_t kModulationWheel = 244;
    static constexpr int32_t kGeneralVolume = 342;
    static constexpr int32_t kGeneralTune = 343;
    static constexpr int32_t kBendRange = 344;
    static constexpr int32_t kBankMenu = 696;
    static constexpr int32_t kSubBankMenu = 697;
    static constexpr int32_t kPresetMenu = 698;
    static constexpr int32_t kPlayMode = 381;
    static constexpr int32_t kDelaySync = 384;
    static constexpr int32_t kLfo1Sync = 385;
    static constexpr int32_t kLfo2Sync = 386;
    static constexpr int32_t kSequencerSync = 388;
    static constexpr int32_t kFirstSlice = 391;
    static constexpr int32_t kLastSlice = 402;
    static constexpr int32_t kMixerLink2 = 526;
    static constexpr int32_t kMixerClip1 = 541;
    static constexpr int32_t kMixerInvert1 = 557;
    static constexpr int32_t kFirstCord = 573;
    static constexpr int32_t kFilter1Fm1Cord = 574;
    static constexpr int32_t kOscillator1Fm1Cord = 588;
    static constexpr int32_t kMixerInput1Cord = 664;
    static constexpr int32_t kMixerAm1Cord = 680;
    static constexpr int32_t kLastCord = 797;
    static constexpr int32_t kPolyphony = 798;
    static constexpr int32_t kFilterBankReset = 814;

private:
    static const std::array<BrexParameterInfo, kIndexCount> rows;
};

} // namespace brex
