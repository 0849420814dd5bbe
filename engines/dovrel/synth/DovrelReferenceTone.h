#pragma once

namespace dovrel
{

// Table of the engine's 440 Hz reference tone: one sine period in 8192 steps plus a guard
// entry.

inline constexpr int kReferenceToneSize = 8192;
extern const float kReferenceToneTable[kReferenceToneSize + 1];
} // namespace dovrel
