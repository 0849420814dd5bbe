#pragma once

// Engine A's value curves: stored parameter values (0 to 1) into the physical values the
// synthesis core takes, and the numbers the display texts show beside them. Curves clamp at
// their ends. Also the zone splits of multi-position values and the oscillator and LFO steps.
//
// Pure functions of their arguments: any thread, real-time safe.

#include <cstdint>

namespace solvane
{

// A curve's value for the core and the number its display shows.
struct CurvePoint
{
    float value;
    float display;
};

namespace SolvCurves
{
float lfoRate(float x) noexcept;          // Hz
float level(float x, bool soft) noexcept; // linear gain
// The general level: the level curve up to 0.6 (unity), and no higher above, where the level
// curve goes on to 2.0 (+6 dB). The factory sounds sit at or below unity, most of them some
// 10 dB under it to leave room for velocity: the knob at its end stays within 12 dB of them,
// with room for the other knobs' ends (at 1.1, +0.8 dB, a chorused pad with every knob at
// its end reached +12.0 dB).
float volume(float x) noexcept;                // linear gain
CurvePoint cutoff(float x) noexcept;           // Hz; display -5..5
CurvePoint emphasis(float x) noexcept;         // display 10x
CurvePoint sustain(float x) noexcept;          // 0..1; display 0..10
CurvePoint glide(float x) noexcept;            // ms; display 0..10
CurvePoint filterAttack(float x) noexcept;     // ms; display time ms
CurvePoint filterDecay(float x) noexcept;      // ms
CurvePoint loudnessAttack(float x) noexcept;   // ms
CurvePoint loudnessDecay(float x) noexcept;    // ms
float modAmount(float x) noexcept;             // -1..1, 0 at 0.5
float tune(float x) noexcept;                  // factor
float fine(float x) noexcept;                  // factor
float time(float x) noexcept;                  // ms
float chorusRate(float x) noexcept;            // Hz
float tempoDivision(float x) noexcept;         // 17 zones
float reversedTempoDivision(float x) noexcept; // 17 zones

// Zones of equal width: the number of split points k/zones (k = 1 .. zones - 1) at or below x.
int32_t zone(float x, int32_t zones) noexcept;
// Nearest integer, halves away from zero.
int32_t roundHalfAway(float x) noexcept;
} // namespace SolvCurves

// What an oscillator's waveform step sends (commands 16-18).
struct WaveStep
{
    int32_t zone;     // sixths of the waveform value
    int32_t saw;      // waveSaw
    int32_t pulse;    // wavePulse
    int32_t triangle; // waveTriangle
    int32_t second;   // waveSawTriangle (oscillators 1, 2) or the inversion flag (3)
    float fixedShape; // the shape of the saw zones, which also goes into the width slot;
                      // negative: the width slot's value
    float resetWidth; // the zone's width after a zone change; negative: none
    const char* name;
};

// What an oscillator's range step sends (commands 4-6).
struct RangeStep
{
    int32_t range;
    int32_t semitones;
    int32_t enable;
    const char* name;
};

namespace SolvSteps
{
// Oscillators 1 and 2 (sixths), and oscillator 3 with its inverted saw (sixths).
WaveStep oscWaveform(float w) noexcept;
WaveStep osc3Waveform(float w) noexcept;
// r: the range value; c: the coarse value (0.5 = none).
RangeStep oscRange(float r, float c) noexcept;
RangeStep osc3Range(float r, float c) noexcept;
// LFO waveform code by sixths of x, and its name.
int32_t lfoWaveform(float x) noexcept;
const char* lfoWaveformName(float x) noexcept;
} // namespace SolvSteps

} // namespace solvane
