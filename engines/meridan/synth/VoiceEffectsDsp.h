#pragma once

// Private processing state of the per-voice effects (ring modulator, chorus/flanger,
// distortion, parametric equaliser), as it sits in a module state's ModuleDsp member.
// Plain data: the effect's init writes every field it uses. The chorus/flanger's delay
// memory is too large for a pool slot of every kind; it lives beside the state in pool 5
// (ChorusLines, VoiceEffects.h).

#include <cstdint>

namespace meridan
{
struct DistortionDsp
{
    static constexpr int kRingLength = 23;
    double ring1[kRingLength];
    double ring2[kRingLength];
    int32_t position1, position2;
    double dc;    // the DC filter's state
    float shaper; // the shaper's feedback state s
    float a;      // DC filter pole 10^(-160 / rate)
};

struct ChorusDsp
{
    static constexpr int kLines = 8;
    static constexpr int kOscillators = 4;
    double* lines; // kLines lines, ChorusLines::kStride apart, owned by the pool slot
    int32_t writeIndex[kLines];
    // Samples written since the line was last cleared, up to the line length: entries at
    // and above it read as silence, so clearing a line is one store.
    int32_t filled[kLines];
    double previousTap[kLines];
    double filterState[kLines];
    double previousFeedback[kLines];
    double phase[kOscillators];
    float delay, depth, spread; // smoothed
    int32_t initMarker;
};

struct RingModDsp
{
    double s, c; // the carrier's sine pair
    double lowPass;
    double p; // one-pole coefficient 10^(-208 / rate)
};

struct ParamEqDsp
{
    static constexpr int kBands = 4;
    struct Section
    {
        double x1, x2, y1, y2;
    };
    Section sections[kBands];
    float peak1, peak2, highShelf; // smoothed frequencies, Hz
    int32_t started;
};
} // namespace meridan
