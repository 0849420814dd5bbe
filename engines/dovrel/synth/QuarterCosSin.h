#pragma once

// Cosine and sine of single-precision angles in [0, pi/2], a block at a time, with the bits the
// C library's std::cos / std::sin of a float give (its fused sincosf).
//
// The wave oscillator's smooth reading needs both for every sample below 258 Hz, and one
// library call per sample was the largest share of a QX pad. On x86-64 processors with AVX2
// and FMA the library evaluates these angles with a fixed double-precision polynomial; the
// lanes here run the same coefficients and the same order of fused operations four angles at
// a time, so every result keeps the library's bits. They are used only when a check at load
// agrees with the library on a spread of angles, and only for blocks whose angles all lie in
// [0, pi/2]; otherwise each angle goes to the library.

namespace dovrel
{

// cosine[n], sine[n] of angle[n] for n below count; the arrays must not overlap.
void quarterCosSin(const float* angle, float* cosine, float* sine, int count) noexcept;

// One angle through the library, the reference for the lanes.
void libraryCosSin(float angle, float& cosine, float& sine) noexcept;

// Test hooks: whether the lanes run on this processor and library, and (false) keeping
// quarterCosSin to the library on every processor (true, the default).
bool quarterCosSinLanesAvailable() noexcept;
void allowQuarterCosSinLanes(bool allowed) noexcept;
} // namespace dovrel
