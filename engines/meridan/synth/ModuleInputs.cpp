/*
 * Reduces several gate sources to one state by counting and ranking them, and approximates a
 * one-pole coefficient from frequency and sample rate.
 */
#include "engines/meridan/synth/ModuleInputs.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace meridan
{
int32_t voteGate(int count, const ModulePort* const* sources) noexcept
{
    int rising = 0, falling = 0, held = 0, off = 0;
    int32_t last = Gate::off;
    for (int i = 0; i < count; ++i)
    {
        const int32_t s = sources[i] != nullptr ? sources[i]->gateState : Gate::off;
        last = s;
        switch (s)
        {
        case Gate::rising:
            ++rising;
            break;
        case Gate::falling:
            ++falling;
            break;
        case Gate::held:
            ++held;
            break;
        case Gate::off:
            ++off;
            break;
        default:
            break;
        }
    }
    // Edges beat steady states and falling beats rising: sources at rising, held and falling
    // together give falling.
    if (rising > 0)
        return falling > 0 ? Gate::falling : Gate::rising;
    if (falling > 0)
        return Gate::falling;
    if (held > 0)
        return Gate::held;
    if (off > 0)
        return Gate::off;
    // Reached when no source had a known state: off for a count of zero, else the last unknown
    // value.
    return last;
}

float onePoleCoefficient(float frequency, float sampleRate) noexcept
{
    // 1000 Hz at a rate of 48000 gives l = -0.1309 and a result near 0.1227.
    const float l = -6.2831855f * frequency / sampleRate;
    return 1.0f - (1.0f + l + l * l / 2.0f + l * l * l / 6.0f);
}
} // namespace meridan
