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

// Rate values as an engine derives them from a host rate (Hz).
inline DovrelRate rateAt(float hz)
{
    DovrelRate r;
    r.setSampleRate(hz);
    return r;
}

// The record that modules tested on their own at 44.1 kHz point at (it outlives them all).
inline const DovrelRate kRate44k = rateAt(44100.0f);

inline void appendBlock(std::vector<float>& dst, const float* block)
{
    dst.insert(dst.end(), block, block + kBlockSize);
}
} // namespace dovrel
