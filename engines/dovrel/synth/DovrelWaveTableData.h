#pragma once

// The wave oscillator's single-cycle waves as constant data, generated at build time from
// DovrelWaveTableBuilder: kDovrelWaveCount rows of kDovrelWaveLength points.

#include "engines/dovrel/synth/DovrelWaveTableBuilder.h"

namespace dovrel
{

extern const float kDovrelWaveRows[kDovrelWaveCount * kDovrelWaveLength];
} // namespace dovrel
