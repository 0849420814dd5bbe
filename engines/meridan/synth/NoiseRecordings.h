#pragma once

// The noise source's three recordings, in two sets: one for 44.1 and 48 kHz, one for 88.2
// and 96 kHz (twice as many samples for the same length in time).
//
// The tables are our own, generated at build time by generator/NoiseRecordingGenerator.cpp
// and compiled in as constant data (nothing is generated or loaded at run time):
//  - A: white noise, near-Gaussian (sum of four uniform draws), flat spectrum;
//  - B: pink noise (-3 dB per octave), white noise through seven one-pole low-passes two
//       octaves apart from 15 Hz, each weighted by 1 / sqrt(its corner), DC removed by a
//       5 Hz high-pass;
//  - C: a slow rumble, white noise through two one-pole low-passes at 120 Hz and a 5 Hz
//       high-pass.
// Each starts from a fixed seed of a 64-bit mixing generator, is filtered at its set's rate
// (44100 or 88200 Hz), made seamless at its wrap point (the samples before the wrap point
// continue into the first ones with an equal-power cross-fade), centred over the loop,
// scaled to an RMS of 0.237 and soft-limited to +-0.71, then stored as int16 (x 32768).
//
// Lengths and wrap points (samples):
//   set 0: A 88200 (wraps after 88100), B 88200 (88100), C 7321 (7321);
//   set 1: A 176400 (176200), B 176400 (176200), C 15938 (15938).
// The wrap points of A and B follow the sample rate (twice as many samples in set 1), and
// C wraps at its own length.
//
// Constant data; any thread.

#include <cstdint>

namespace meridan
{
namespace NoiseLength
{
inline constexpr int a0 = 88200;
inline constexpr int b0 = 88200;
inline constexpr int c0 = 7321;
inline constexpr int a1 = 176400;
inline constexpr int b1 = 176400;
inline constexpr int c1 = 15938;
inline constexpr int wrapAB0 = 88100;
inline constexpr int wrapAB1 = 176200;
} // namespace NoiseLength

// Value of one stored sample step.
inline constexpr float kNoiseSampleScale = 1.0f / 32768.0f;

// The generated tables (defined in the build's generated source).
extern const int16_t kNoiseRecordingA0[NoiseLength::a0];
extern const int16_t kNoiseRecordingB0[NoiseLength::b0];
extern const int16_t kNoiseRecordingC0[NoiseLength::c0];
extern const int16_t kNoiseRecordingA1[NoiseLength::a1];
extern const int16_t kNoiseRecordingB1[NoiseLength::b1];
extern const int16_t kNoiseRecordingC1[NoiseLength::c1];

struct NoiseRecordingSet
{
    const int16_t* samples[3]; // A, B, C
    int32_t length[3];
    int32_t wrap[3];
};

// Set 0 (44.1 / 48 kHz) or 1 (88.2 / 96 kHz); any other index answers set 0.
const NoiseRecordingSet& noiseRecordings(int set) noexcept;
} // namespace meridan
