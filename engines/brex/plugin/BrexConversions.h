#pragma once

// Engine B's value conversions: a normalised parameter value (0 to 1, values outside extend
// the end segments) into the unit a synthesis module takes, and the patch-cord vocabulary
// (cord parameter to core destination, source ids and their names).
//
// Pure functions, noexcept and allocation-free: any thread, the render path included. The
// segment constants are single-precision on purpose (they fix the curves' ends); keep them.

#include <cstddef>
#include <cstdint>

namespace brex
{

class BrexConversions
{
public:
    static constexpr int32_t kSourceCount = 159;
    static constexpr int32_t kNoSource = -1;
    static constexpr size_t kSourceNameCapacity = 24;

    static float envTimeMs(float x) noexcept;                  // 0 to 38415 ms
    static float followerTimeMs(float x) noexcept;             // 2 to 300 ms
    static float releaseTimeMs(float x) noexcept;              // 2 to 70000 ms
    static float lfoDelayMs(float x) noexcept;                 // 0 to 3000 ms
    static float delayTimeMs(float x) noexcept;                // 0 to 5000 ms
    static float chorusDelayMs(float x) noexcept;              // 0 to 30 ms
    static float cutoffHz(float x) noexcept;                   // 20 to 22045 Hz
    static float cutoffHzToValue(float hz) noexcept;           // inverse of cutoffHz
    static float shiftFreqHz(int rangeType, float x) noexcept; // types 1 to 5
    static float ringFreqHz(float x) noexcept;                 // 0.01 to 5000 Hz
    static float lfoRateHz(float x) noexcept;                  // 0.00625 to 20 Hz
    static float modRateHz(float x) noexcept;                  // 0 to 15 Hz
    static float fineTune(float x) noexcept;                   // 0.9406 to 1.0594
    static float lowRangeFactor(float x) noexcept;             // 1/32 to 32
    static float bipolarAmount(float x) noexcept;              // -1 to 1, dead zone around 0.5
    static float resonanceValue(float x) noexcept;             // 0 to 20
    static float resonanceToValue(float q) noexcept;
    static float pulseWidth(float x) noexcept; // 0 to 0.5
    static float gainDb(float x) noexcept;     // -60 to 24 dB
    static float gainDbToValue(float db) noexcept;
    // The output level: gainDb up to 0.86 (+11.4 dB, above the loudest factory sound), then
    // only 0.6 dB more to +12 dB, where gainDb would climb on to +24 dB. A level knob at its
    // end must not be a hazard to ears and speakers.
    static float masterGainDb(float x) noexcept; // -60 to 12 dB
    // The delay's and the chorus's wet levels: levelDb up to the wettest factory sound (delay
    // 0.6, -7.2 dB; chorus 0.7, -2.4 dB) and no wetter above, where levelDb would climb on to
    // +12 dB over the dry sound. Even at 0 dB a delay's echoes on a held chord summed 14 dB
    // above the dry sound.
    static float delayWetDb(float x) noexcept;   // -100 to -7.2 dB
    static float chorusWetDb(float x) noexcept;  // -100 to -2.4 dB
    static float levelDb(float x) noexcept;      // -100 to 12 dB
    static int32_t midiValue(float x) noexcept;  // 0 to 127
    static float slopeValue(float x) noexcept;   // 0 to 4
    static int32_t tempoRatio(float x) noexcept; // -8 to -2, 1 to 9
    // Milliseconds of a trigger-delay time (the LFO delay curve) and the delay's mode.
    static float triggerDelayMs(float x) noexcept { return lfoDelayMs(x); }
    static int32_t triggerDelayMode(float x) noexcept;

    // The position k (0 to n - 1) with k/n <= x < (k+1)/n, the ends taking what lies beyond.
    static int32_t steps(float x, int32_t n) noexcept;
    // 1 when x < 0.5 ("on<"), and 1 when x >= 0.5 ("on>=").
    static int32_t onBelowHalf(float x) noexcept { return x < 0.5f ? 1 : 0; }
    static int32_t onFromHalf(float x) noexcept { return x >= 0.5f ? 1 : 0; }

    // The core's destination id of a cord parameter (573 to 797), or -1.
    static int32_t patchDestinationOfParameter(int32_t parameter) noexcept;
    // The source id of a name (exact match; "OUT_TRIGG_ON_CLAVIER" is 77 too), else -1.
    static int32_t patchSourceOfName(const char* text) noexcept;
    // The name of a source id; "None" for -1, for 48 and outside 0 to 158.
    static const char* patchSourceName(int32_t id) noexcept;
};

} // namespace brex
