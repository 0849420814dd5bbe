#pragma once

// Table of the engine's 440 Hz reference tone: one sine period in 8192 steps plus a guard
// entry, so that linear interpolation at step 8191 needs no wrap.

namespace dovrel
{

inline constexpr int kReferenceToneSize = 8192;

// Entry i of the table: sin(2 pi i / 8192) in double, rounded to six decimals, stored as a
// float (the guard entry 8192 is entry 0, +0).
float referenceToneEntry(int i) noexcept;

// The kReferenceToneSize + 1 entries: constant data, compiled in (made at build time from
// referenceToneEntry, see DovrelSineTableBuilder.h).
const float* referenceToneTable() noexcept;
} // namespace dovrel
