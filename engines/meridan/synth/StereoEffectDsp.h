#pragma once

// Private processing state of the global stereo effects (stereo delay, reverb, stereo
// phaser), members of the pooled module state. The delay's and the reverb's lines live in a
// bank of the kernel's StereoEffectStore, which the state names while it holds it.

#include "engines/meridan/synth/StereoEffectMemory.h"

#include <cstdint>

namespace meridan
{
struct StereoDelayDsp
{
    StereoEffectBank* bank; // null when no bank was free: the module stays silent
    LazyLine line[2];
    double smoothed[2];    // read distance, samples
    double previousTap[2]; // last interpolated tap
    double low[2], band[2], high[2], filterOut[2];
    double cross[2]; // cross-feed into the other line
    double rate;     // the sample rate the read distances are counted at
};

struct ReverbDsp
{
    StereoEffectBank* bank; // null when no bank was free: the module stays silent
    float preDelay;         // smoothed, samples
    uint32_t counter;       // samples since initialisation
};

struct StereoPhaserDsp
{
    static constexpr int kStages = 6;
    uint32_t phase[2]; // top 8 bits table index, low 24 bits fraction
    double stage[2][kStages];
    double previousInput[2][kStages];
    double last[2];
};
} // namespace meridan
