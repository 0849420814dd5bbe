#pragma once

// A literal, unoptimised form of the voice filter's ladder (every saturator evaluated by its
// rational form, the decimator read from its ring), used to check the fast kernel.

#include "engines/dovrel/synth/VoiceFilterKernels.h"

namespace dovrel
{

struct ReferenceLadder
{
    double y1 = 0.0, y2 = 0.0, y3 = 0.0, y4 = 0.0;
    double y4Prev = 0.0;
    double feedbackValue = 0.0;
    double ring[dovrel_filter::kRingSize] = {};
    int pos = 0;

    void run(int kind, const float* input, float* output, const float* gains, const double* comps,
             bool perSample, double k, double inBias) noexcept;
};
} // namespace dovrel
