#pragma once

// Measurements for synthesis tests: level, pitch, finiteness, denormals.

#include <cstddef>
#include <vector>

namespace audio_analysis
{
double rms(const float* samples, size_t numSamples) noexcept;
double peak(const float* samples, size_t numSamples) noexcept;
bool allFinite(const float* samples, size_t numSamples) noexcept;
bool hasDenormals(const float* samples, size_t numSamples) noexcept;

// Fundamental frequency by the autocorrelation peak with parabolic refinement; 0 when
// the signal is silent. Accurate to well under a cent for clean periodic signals.
double estimatePitchHz(const float* samples, size_t numSamples, double sampleRate,
                       double minHz = 20.0, double maxHz = 5000.0);

inline double rms(const std::vector<float>& v) noexcept
{
    return rms(v.data(), v.size());
}
inline double peak(const std::vector<float>& v) noexcept
{
    return peak(v.data(), v.size());
}
inline bool allFinite(const std::vector<float>& v) noexcept
{
    return allFinite(v.data(), v.size());
}
inline bool hasDenormals(const std::vector<float>& v) noexcept
{
    return hasDenormals(v.data(), v.size());
}

// Cents between two frequencies.
double centsBetween(double hzA, double hzB) noexcept;
} // namespace audio_analysis
