#pragma once

// Measurements for synthesis tests: level, pitch, finiteness, denormals.

#include <complex>
#include <cstddef>
#include <cstdint>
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

// Amplitude of the hz component of x (a Hann-windowed correlation): 1 for a full-scale sine
// at hz lasting many periods.
double amplitudeAt(const std::vector<float>& x, double hz, double sampleRate = 44100.0) noexcept;

// RMS of the part of the signal under cornerHz (a brick-wall split of its spectrum): the level
// within a band, as of a noise under a filter's corner or of a sound within hearing.
double rmsBelow(const float* samples, size_t numSamples, double cornerHz, double sampleRate);
inline double rmsBelow(const std::vector<float>& v, double cornerHz, double sampleRate)
{
    return rmsBelow(v.data(), v.size(), cornerHz, sampleRate);
}

// FNV-1a over the samples' bits, continuing from `seed` (chain calls to hash several blocks):
// equal only for bit-identical renders.
constexpr uint64_t kSampleHashSeed = 1469598103934665603ull;
uint64_t sampleHash(const std::vector<float>& samples, uint64_t seed = kSampleHashSeed) noexcept;

// Forward discrete Fourier transform in place (radix 2, no scaling: X[k] = sum x[n] e^(-2 pi i
// k n / N)). The size must be a power of two; windowing is the caller's.
void fft(std::vector<std::complex<double>>& a);
} // namespace audio_analysis
