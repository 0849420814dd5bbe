#pragma once

// The value conversions of engine E's parameter set: the piecewise-linear tables that turn a
// normalised value (0 to 1) into a time, a rate, a level or a resonance, the coarse-tune and
// sync-step ladders, the cutoff and tune curves, and the locale-free number formatting used
// by the display texts.
//
// The tables have evenly spaced break points from v = 0 to v = 1. A value below 0 gives the
// first entry and a value of 1 or more the last one, so no value ever reads outside a table.
// Conversions work in float, as the synthesis core does; the results feed both the setters
// and the display texts, which therefore always show what the core received.
//
// Every function here is pure and allocation-free: any thread.

#include <cstddef>
#include <cstdint>

namespace dovrel
{

namespace DovrelConversions
{
struct Table
{
    const float* entries;
    int steps; // entries - 1
};

// Table lookup with linear interpolation between neighbouring entries.
float interpolate(const Table& table, float v) noexcept;

// The integer part of a value, saturated to +-1e9 (NaN gives 0), so that every later integer
// step stays defined whatever a preset text or a host sends.
int32_t truncToInt(double value) noexcept;

float pulseWidth(float v) noexcept;             // oscillator width 0 and 2: 0.99 .. 0.0
float attackMs(float v) noexcept;               // 24, 28: 1.5 .. 7400 ms
float decayTableMs(float v) noexcept;           // 25, 29 before the division by 4: 0.5 .. 11000 ms
float releaseTableMs(float v) noexcept;         // 27, 31 before the division by 4: 0.5 .. 11000 ms
float glideMs(float v) noexcept;                // 102: 0 .. 2000 ms
float resonance(float v) noexcept;              // 19: 0 .. 4.15
float qxResonance(float v) noexcept;            // 23: 0 .. 4.07
float lfoRateHz(float v) noexcept;              // 51..53: 0.00001 .. 31.5 Hz
float outputGain(float v) noexcept;             // 106: 0 .. 3
float keyTracking(float v) noexcept;            // 21: 0 .. 48
int32_t filterEnvelopeAmount(float v) noexcept; // 20: 0 .. 100 (semitones, truncated)
float chorusRate(float v) noexcept;             // 96: 0.0001 .. 1.0
float chorusDepth(float v) noexcept;            // 97: 0.0001 .. 0.5
float pointTimeMs(float v) noexcept;            // four-point envelope times: 11 .. 40000 ms
float mixerTimeMs(float v) noexcept;            // pad-mixer envelope times: 0 .. 40525 ms
float freeDelayMs(float v) noexcept;            // 132, 133 without sync: 0 .. 3000 ms

// Coarse tune of the model 3 oscillators (1, 4): the semitone ladder 0..24 read from the
// falling half below 0.503937 and from the rising half above; shown negative for v <= 0.5.
int32_t coarseSemitones(float v) noexcept;
int32_t coarseDisplaySemitones(float v) noexcept;

// Tempo step of the synchronised LFO rates and delay times: -8 .. -2, then 1 .. 9 (no -1 and
// no 0), one step per sixteenth of the range.
int32_t syncStep(float v) noexcept;
// Delay time handed to a delay line: the step as a float with sync on, else the free time.
float delayTime(bool synchronised, float v) noexcept;

// General tune (107): the pitch factor 0.97 .. about 1.0324 of the curve over x = 63 v.
float generalTune(float v) noexcept;
// Fine factor 1 .. 2^(1/12) of the fine-tune parameters (3, 6, 9, 12, 15, 18).
float fineFactor(float v) noexcept;
// Model 3 filter cutoff (17) without its fine factor: 8.3 Hz x 2^(steps/12), steps =
// trunc(120 v) kept within 0..120 (8.3 .. 8499.2 Hz).
float filterCutoffHz(float v) noexcept;
// QX filter cutoff (22): 15.38 Hz x 1.084^steps, steps = trunc(100 v) kept within 0..100.
float qxFilterCutoffHz(float v) noexcept;
// Pitch-bend range (144): 1 + trunc(11 v) semitones.
int32_t pitchBendRange(float v) noexcept;
// Index into the voice-count list (192), bounded to the list: 0..9.
int32_t voiceCountIndex(float v) noexcept;
int32_t voiceCount(float v) noexcept;

// Locale-free fixed-point formatting ("%.<precision>f" as in the C locale) into text, which
// holds capacity bytes and is always terminated. Returns the number of characters written.
size_t formatFixed(char* text, size_t capacity, double value, int precision) noexcept;
} // namespace DovrelConversions
} // namespace dovrel
