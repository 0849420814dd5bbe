#pragma once

// The names of the player's 42 parameters, as the player filter reports them and as
// "midi.prefs" writes them beside each controller assignment. One table for both.

#include <cstdint>

namespace PlayerParameterNames
{
inline constexpr int32_t count = 42;
inline constexpr const char* names[count] = {
    "Level",
    "Filter Cutoff",
    "Filter Resonance",
    "LFO Rate",
    "LFO Amnt",
    "Param1",
    "Param2",
    "Param3",
    "Param4",
    "Chorus",
    "Delay",
    "Attack",
    "Decay",
    "Sustain",
    "Release",
    "Mod Wheel",
    "Pitch Wheel",
    "",
    "Snapshot 1",
    "Snapshot 2",
    "Snapshot 3",
    "Snapshot 4",
    "Snapshot 5",
    "Snapshot 6",
    "Snapshot 7",
    "Snapshot 8",
    "General tune",
    "Save Snapshot 1",
    "Save Snapshot 2",
    "Save Snapshot 3",
    "Save Snapshot 4",
    "Save Snapshot 5",
    "Save Snapshot 6",
    "Save Snapshot 7",
    "Save Snapshot 8",
    "Next Preset",
    "Previous Preset",
    "Filter Browse",
    "Filter Activate",
    "Octave Shift",
    "Octave Shift Inc",
    "Octave Shift Dec",
};
} // namespace PlayerParameterNames
