#pragma once

// How the wave oscillator's single-cycle waves (CWaveOsc::wave) are made. A program of ours
// runs this at build time and compiles the result in as constant data (DovrelWaveTableData.h),
// so that no instance computes it at start; the tests run it again and compare.

#include <vector>

namespace dovrel
{

constexpr int kDovrelWaveLength = 128; // points per wave
constexpr int kDovrelWaveCount = 95;   // rows 0..94

// Every row in order, kDovrelWaveLength points each.
std::vector<float> buildDovrelWaveTable();
} // namespace dovrel
