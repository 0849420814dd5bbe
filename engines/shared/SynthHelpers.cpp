/*
 * Both functions compute in double and narrow to float only in the result, and neither keeps any
 * state between calls.
 */
#include "engines/shared/SynthHelpers.h"

#include <cmath>
#include <new>

namespace shared_synth
{

float smoothingCoefficient(float timeMs, float rate, int samplesPerUpdate) noexcept
{
    const double samplesPerTime = static_cast<double>(timeMs) * static_cast<double>(rate) / 1000.0;
    // Written as a negated test so that a NaN time or rate also gives 1.
    if (!(samplesPerTime > 0.0))
        return 1.0f;
    // 10 ms at 48000 Hz is 480 samples: k is about 0.0021 per sample, or 0.125 per 64-sample
    // block.
    return static_cast<float>(1.0 -
                              std::exp(-static_cast<double>(samplesPerUpdate) / samplesPerTime));
}

std::unique_ptr<float[]> makeSineTable(int length)
{
    const int n = length > 0 ? length : 1;
    std::unique_ptr<float[]> table(new (std::nothrow) float[static_cast<size_t>(n) + 1]);
    if (table == nullptr)
        return table;
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < n; ++i)
        table[static_cast<size_t>(i)] = static_cast<float>(std::sin(twoPi * i / n));
    table[static_cast<size_t>(n)] = table[0];
    return table;
}
} // namespace shared_synth
