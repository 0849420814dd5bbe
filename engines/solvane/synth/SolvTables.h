#pragma once

// The read-only tables of engine A's core, built once at preparation (message thread) and read
// by the core and its units on the audio thread:
// - semitone ratios 2^((i - 120)/12) for i = 0..240 (pitch offsets of -120..+120 semitones),
//   built by repeated squaring of 2^(1/12) in double precision;
// - tangent, 8192 entries of tan(i (pi/2) / 8192) plus a guard repeating the last;
// - sine, 8192 entries over one period plus a guard equal to entry 0;
// - power 2^((i - 48)/12) for i = 0..119 (oscillator transpositions of -48..+71 semitones);
// - velocity i / 127 (as 0.007874016 i) for i = 0..127;
// - note frequencies for notes 0..127: 1.0 below note 21, else 440 * 2^((n - 69)/12) Hz cut to
//   two decimals, except notes 108, 110, 115 and 120, which hold rounded values.

#include "engines/shared/SampledTable.h"

namespace solvane
{

class SolvTables
{
public:
    static constexpr int kSemitoneSize = 241;
    static constexpr int kSemitoneCentre = 120;
    static constexpr int kTrigSize = 8192;
    static constexpr int kPowerSize = 120;
    static constexpr int kPowerCentre = 48;
    static constexpr int kNotes = 128;

    // 0 on success, 1 when the tangent or sine storage could not be allocated.
    int build();
    void release() noexcept;

    // r^n for the semitone ratio r = 2^(1/12), by repeated squaring (the reciprocal for n < 0).
    static double semitonePower(int n) noexcept;
    // The fixed note frequency table entry of a note 0..127 (Hz).
    static float noteFrequencyOf(int note) noexcept;

    const float* semitones() const noexcept { return semitone; }
    const float* tangent() const noexcept { return tangentTable.data(); }
    const float* sine() const noexcept { return sineTable.data(); }
    const float* power() const noexcept { return powerTable; }
    const float* velocity() const noexcept { return velocityTable; }
    const float* noteFrequency() const noexcept { return noteTable; }

private:
    float semitone[kSemitoneSize] = {};
    float powerTable[kPowerSize] = {};
    float velocityTable[kNotes] = {};
    float noteTable[kNotes] = {};
    shared_synth::SampledTable tangentTable;
    shared_synth::SampledTable sineTable;
};

} // namespace solvane
