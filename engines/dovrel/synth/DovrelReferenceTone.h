#pragma once

// Table of the engine's 440 Hz reference tone: one sine period in 8192 steps plus a guard
// entry, so that linear interpolation at step 8191 needs no wrap.

namespace dovrel
{

inline constexpr int kReferenceToneSize = 8192;

// Entry i of the table: sin(2 pi i / 8192) in double, rounded to six decimals, stored as a
// float (the guard entry 8192 is entry 0, +0).
float referenceToneEntry(int i) noexcept;

// The kReferenceToneSize + 1 entries. Built on the first call, never written again: call it at
// set-up so that a render never builds it.
const float* referenceToneTable() noexcept;
} // namespace dovrel
