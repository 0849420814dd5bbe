/*
 * Evaluates the fader, tempo-sync and block-peak curves without keeping state, and computes the
 * semitone ratios once into a constant table.
 */
#include "engines/meridan/synth/ModuleCurves.h"

#include "engines/meridan/synth/ModuleSlots.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace meridan
{
const std::array<float, kHighestSemitone - kLowestSemitone + 1> kSemitoneRatios = []
{
    std::array<float, kHighestSemitone - kLowestSemitone + 1> t{};
    for (int k = kLowestSemitone; k <= kHighestSemitone; ++k)
        t[static_cast<size_t>(k - kLowestSemitone)] =
            static_cast<float>(std::pow(2.0, static_cast<double>(k) / 12.0));
    return t;
}();

float faderToDecibels(float x) noexcept
{
    if (x < 0.05f)
        return 400.0f * x - 100.0f;
    if (x < 0.5f)
        return 151.11111f * x - 87.55556f;
    return 48.0f * x - 36.0f;
}

int syncRatio(float x) noexcept
{
    int step = static_cast<int>(std::floor(x * 16.0f));
    if (step < 0)
        step = 0;
    if (step > 15)
        step = 15;
    // The results jump over -1 and 0: step 6 gives -2 and step 7 gives 1.
    return step < 7 ? step - 8 : step - 6;
}

float blockPeak(const float* block) noexcept
{
    float peak = 0.0f;
    if (block == nullptr)
        return peak;
    // Compares signed values, not magnitudes, so a block of negative samples gives 0; a NaN sample
    // is passed over.
    for (int i = 0; i < kBlockLength; ++i)
        if (block[i] > peak)
            peak = block[i];
    return peak;
}
} // namespace meridan
