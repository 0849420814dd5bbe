#pragma once

// Small helpers for driving Dovrel voice modules one block at a time in tests.

#include "engines/dovrel/synth/DovrelModule.h"

#include <algorithm>
#include <vector>

namespace dovrel
{

// A source port whose block the test writes directly.
struct TestSignal
{
    alignas(16) float block[kBlockSize] = {};
    ModuleOutput port;

    explicit TestSignal(int kind = kOutputControl, float value = 0.0f)
    {
        port.data = block;
        port.kind = kind;
        port.used = true;
        port.useCount = 1;
        fill(value);
    }
    TestSignal(const TestSignal&) = delete;
    TestSignal& operator=(const TestSignal&) = delete;

    void fill(float value) { std::fill(block, block + kBlockSize, value); }
};

// The engine-wide rate values as the synthesis core sets them.
inline void setEngineRate(float rate)
{
    gSampleRate = rate;
    gSamplesPerMs = rate * 0.001f;
    gInvSampleRate = 1.0f / rate;
}

inline void appendBlock(std::vector<float>& dst, const float* block)
{
    dst.insert(dst.end(), block, block + kBlockSize);
}
} // namespace dovrel
