#pragma once

// The analog oscillator's step tables as constant data, generated at build time from
// DovrelStepTableBuilder (the sizes are those of its recipes).

namespace dovrel
{

extern const float kDovrelStepSaw44[16384];
extern const float kDovrelStepEdge44[16384];
extern const float kDovrelStepEdge48[34950];
extern const float kDovrelStepAny96[52688];
} // namespace dovrel
