/*
 * Computes the engine's sine and exponential tables in double precision, narrowing each entry to
 * float as the last step. The sine tables hold 8193 entries, the last a guard for interpolation;
 * the exponential holds 8192 and has no guard.
 */
#include "engines/dovrel/synth/DovrelSineTableBuilder.h"

#include "engines/dovrel/synth/DovrelReferenceTone.h"

#include <cmath>
#include <cstddef>

namespace dovrel
{

namespace
{
constexpr double kTwoPi = 6.283185307179586;
// The index at which the exponent reaches 1, so the value 4 falls on entry 8190 and not on the
// last one.
constexpr int kExpHighest = 8190;
} // namespace

// Here rather than beside the table, so that the build-time program needs no compiled-in data.
float referenceToneEntry(int i) noexcept
{
    // sin(2 pi) is a tiny negative number that would round to -0: the guard repeats entry 0.
    if (i == kReferenceToneSize)
        i = 0;
    // For i = 1 the sine 0.00076699 is stored as 0.000767.
    const double s = std::sin(kTwoPi * i / kReferenceToneSize);
    return static_cast<float>(std::round(s * 1e6) / 1e6);
}

std::vector<float> buildDovrelLfoSine()
{
    std::vector<float> values(kDovrelSinePoints + 1);
    for (int k = 0; k <= kDovrelSinePoints; ++k)
    {
        // At k = 8192 the sine is about -2.4e-16, so this guard rounds to -0, unlike the reference
        // tone's.
        const double s = std::sin(kTwoPi * k / 8192.0);
        values[static_cast<size_t>(k)] = static_cast<float>(std::round(s * 1e6) / 1e6);
    }
    return values;
}

std::vector<float> buildDovrelChorusSine()
{
    std::vector<float> values(kDovrelSinePoints + 1);
    for (int i = 0; i < kDovrelSinePoints; ++i)
        values[static_cast<size_t>(i)] =
            static_cast<float>(std::sin(kTwoPi * i / kDovrelSinePoints));
    // Copied, not computed, so that the guard matches entry 0 exactly.
    values[kDovrelSinePoints] = values[0];
    return values;
}

std::vector<float> buildDovrelChorusExponential()
{
    std::vector<float> values(kDovrelSinePoints);
    for (int i = 0; i < kDovrelSinePoints; ++i)
        values[static_cast<size_t>(i)] =
            static_cast<float>(std::pow(4.0, (2.0 * i - kExpHighest) / kExpHighest));
    return values;
}

std::vector<float> buildDovrelReferenceTone()
{
    std::vector<float> values(kReferenceToneSize + 1);
    for (int i = 0; i <= kReferenceToneSize; ++i)
        values[static_cast<size_t>(i)] = referenceToneEntry(i);
    return values;
}
} // namespace dovrel
