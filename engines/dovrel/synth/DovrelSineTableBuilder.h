#pragma once

// How the engine's small sine and exponential tables are made: the LFO unit's sine, the
// chorus LFOs' sine and exponential, and the reference tone. A program of ours runs this at
// build time and compiles the results in as constant data (DovrelSineTableData.h), so that no
// instance computes them at start; the tests run it again and compare.

#include <vector>

namespace dovrel
{

constexpr int kDovrelSinePoints = 8192; // one period; each sine table adds a guard entry

// sin(2 pi k / 8192) rounded to six decimals, k = 0..8192 (CLfo::sineTable).
std::vector<float> buildDovrelLfoSine();
// sin(2 pi k / 8192), k = 0..8191, and entry 8192 repeating entry 0 (the chorus LFOs).
std::vector<float> buildDovrelChorusSine();
// 4^((2k - 8190) / 8190), k = 0..8191: 1/4 at 0 through 1 at 4095 to 4 at 8190 (the last
// entry, 4.0014, only serves the interpolation at the top).
std::vector<float> buildDovrelChorusExponential();
// referenceToneEntry(i), i = 0..8192.
std::vector<float> buildDovrelReferenceTone();
} // namespace dovrel
