#pragma once

// Processing state of the part modulators that live in a module state's ModuleDsp member:
// the part LFO (kind 8), the LFO delay (kind 59) and the noise source (kind 44). Plain data,
// written whole by each kind's init; audio thread only.

#include <cstdint>

namespace meridan
{
struct LfoDsp
{
    uint32_t phase;         // top 8 bits table index, low 24 bits interpolation fraction
    float held;             // sample-and-hold value
    uint64_t sampleCounter; // samples since init, advanced a block at a time
    int32_t holdPeriod;     // samples per sample-and-hold step (sampleRate / rate)
    float holdRate;         // the rate holdPeriod was computed for (Hz)
    double elapsedMs;       // since the trigger or the end of the delay
    int32_t started;        // the first delay has passed (cleared only by init)
    float fade;             // 0..1
    float fadeStep;         // per block
    int32_t reportCounter;  // blocks since the last display report
};

struct LfoDelayDsp
{
    int32_t stage; // 0 off, 1 delay, 2 rise, 3 full, 4 fall
    float level;   // 0..1
    float timerMs; // time spent in the delay stage
};

struct NoiseDsp
{
    static constexpr int kRecordings = 3; // A, B, C

    const int16_t* recording[kRecordings]; // the chosen set's tables (static data)
    int32_t wrap[kRecordings];             // read positions return to 0 here
    int32_t position[kRecordings];         // shared by every output playing the recording
    uint32_t whiteState;                   // generator of source 2
    uint32_t traceState;                   // generator of source 3's trace of white noise
    int32_t set;                           // 0: the 44.1 / 48 kHz set, 1: the 88.2 / 96 kHz set
};
} // namespace meridan
