#pragma once

// The check at every engine's parameter entry. A host, a saved state or a mapped performance
// parameter may hand any float; the engines' curves and conversions expect their own ranges,
// and a value far outside them ends in a level of 1e30, a NaN that never leaves a filter, or a
// float-to-int conversion that is undefined. A value that cannot be brought into range (NaN)
// is refused: the parameter keeps the value it has.

#include <cmath>

namespace ParameterValue
{

// Codes and counts some engine parameters carry as floats (route codes, voice counts, MIDI
// channels, menu positions) stay within this, so that each converts to an int exactly.
static constexpr float kCodeLimit = 16777216.0f;

// A value of a normalised parameter: within 0..1. False for NaN.
inline bool toUnitRange(float& value) noexcept
{
    if (std::isnan(value))
        return false;
    value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
    return true;
}

// A value that carries a code or a count: finite and within +-kCodeLimit. False for NaN and
// the infinities.
inline bool toCodeRange(float& value) noexcept
{
    if (!std::isfinite(value))
        return false;
    value = value < -kCodeLimit ? -kCodeLimit : value > kCodeLimit ? kCodeLimit : value;
    return true;
}

// The one call at an engine's entry: the unit range where the parameter is normalised, the
// code range elsewhere. False: drop the call.
inline bool admit(float& value, bool normalised) noexcept
{
    return normalised ? toUnitRange(value) : toCodeRange(value);
}

} // namespace ParameterValue
