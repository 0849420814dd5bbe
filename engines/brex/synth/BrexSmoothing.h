#pragma once

// The one-pole glide coefficient of engine B: x += (target - x) * k moves x with a time
// constant of `ms` milliseconds when applied once every `samplesPerUpdate` samples (1 per
// sample, the block length per block). A private copy until the engines share one.

#include <cmath>

namespace brex
{

inline float smoothingCoefficient(float ms, float rate, float samplesPerUpdate = 1.0f) noexcept
{
    const double samples = static_cast<double>(ms) * static_cast<double>(rate) / 1000.0;
    return static_cast<float>(1.0 - std::exp(-static_cast<double>(samplesPerUpdate) / samples));
}

} // namespace brex
