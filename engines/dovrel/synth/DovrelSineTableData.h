#pragma once

// The engine's sine and exponential tables as constant data, generated at build time from
// DovrelSineTableBuilder.

#include "engines/dovrel/synth/DovrelSineTableBuilder.h"

namespace dovrel
{

extern const float kDovrelLfoSine[kDovrelSinePoints + 1];
extern const float kDovrelChorusSine[kDovrelSinePoints + 1];
extern const float kDovrelChorusExponential[kDovrelSinePoints];
extern const float kDovrelReferenceTone[kDovrelSinePoints + 1];
} // namespace dovrel
