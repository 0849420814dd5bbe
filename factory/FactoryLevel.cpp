/*
 * Measures a recording's level by sliding one window over its opening seconds and keeping the
 * loudest mean square; also sorts out the sound types played as chords.
 */
#include "factory/FactoryLevel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace factory_level
{
double loudestWindowRms(const float* samples, size_t count, double sampleRate)
{
    if (samples == nullptr || count == 0 || !(sampleRate > 0.0))
        return 0.0;
    const auto span = std::min(count, static_cast<size_t>(kSpanSeconds * sampleRate));
    // At 44100 Hz the span is 110250 samples and the window 13230; a recording of 5000 samples is
    // measured as one window of 5000.
    const auto window =
        std::clamp(static_cast<size_t>(kWindowSeconds * sampleRate), size_t{1}, span);
    // A running sum in double: its rounding stays far below anything a level cares about.
    double sum = 0.0;
    for (size_t i = 0; i < window; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    double loudest = sum;
    for (size_t i = window; i < span; ++i)
    {
        // The entering square is added and the leaving one subtracted, so the cost does not grow
        // with the window.
        sum += static_cast<double>(samples[i]) * samples[i] -
               static_cast<double>(samples[i - window]) * samples[i - window];
        loudest = std::max(loudest, sum);
    }
    return std::sqrt(std::max(loudest, 0.0) / static_cast<double>(window));
}

double loudestWindowDbfs(const float* samples, size_t count, double sampleRate)
{
    const double rms = loudestWindowRms(samples, count, sampleRate);
    // The threshold is -200 dBFS itself, and it keeps zero out of the logarithm.
    return rms > 1.0e-10 ? 20.0 * std::log10(rms) : -200.0;
}

bool playsHeldChords(const char* type)
{
    if (type == nullptr)
        return false;
    for (const char* held : {"Pad", "Strings", "Organ", "Brass", "Piano"})
        if (std::strcmp(type, held) == 0)
            return true;
    return false;
}
} // namespace factory_level
