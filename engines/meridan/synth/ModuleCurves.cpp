#include "engines/meridan/synth/ModuleCurves.h"

#include "engines/meridan/synth/ModuleSlots.h"
#include "engines/shared/SynthHelpers.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace meridan
{
namespace
{
constexpr int kLowestSemitone = -120;
constexpr int kHighestSemitone = 192;

const std::array<float, kHighestSemitone - kLowestSemitone + 1>& semitoneTable() noexcept
{
    static const auto table = []
    {
        std::array<float, kHighestSemitone - kLowestSemitone + 1> t{};
        for (int k = kLowestSemitone; k <= kHighestSemitone; ++k)
            t[static_cast<size_t>(k - kLowestSemitone)] =
                static_cast<float>(std::pow(2.0, static_cast<double>(k) / 12.0));
        return t;
    }();
    return table;
}
} // namespace

float curveLookup(const float* table, int intervals, float x) noexcept
{
    return shared_synth::lookupClamped(table, intervals + 1, x * static_cast<float>(intervals));
}

float semitonesToRatio(float s) noexcept
{
    if (s > static_cast<float>(kHighestSemitone))
        return 65534.88f;
    if (!(s >= static_cast<float>(kLowestSemitone)))
        return 0.000977f;
    const auto& t = semitoneTable();
    const float position = s - static_cast<float>(kLowestSemitone);
    int i = static_cast<int>(position);
    if (i >= static_cast<int>(t.size()) - 1)
        return t.back();
    const float f = position - static_cast<float>(i);
    return t[static_cast<size_t>(i)] +
           f * (t[static_cast<size_t>(i + 1)] - t[static_cast<size_t>(i)]);
}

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
    return step < 7 ? step - 8 : step - 6;
}

float blockPeak(const float* block) noexcept
{
    float peak = 0.0f;
    if (block == nullptr)
        return peak;
    for (int i = 0; i < kBlockLength; ++i)
        if (block[i] > peak)
            peak = block[i];
    return peak;
}
} // namespace meridan
