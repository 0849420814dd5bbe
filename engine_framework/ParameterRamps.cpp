/*
 * Runs a fixed pool of ramps, so nothing allocates after construction. setTarget prefers the
 * controller's running ramp, then a freed entry below inUse, and only then a new one.
 */
#include "engine_framework/ParameterRamps.h"

ParameterRamps::ParameterRamps(int32_t count, int32_t controllerCount, double fastPerSecond,
                               double slowPerSecond)
    : ramps(static_cast<size_t>(count < 2 ? 2 : count))
    , controllers(controllerCount)
    // Computed for 44100 Hz and kept at every rate.
    , fast(static_cast<float>(1.0 - std::exp(-fastPerSecond / 44100.0)))
    , slow(static_cast<float>(1.0 - std::exp(-slowPerSecond / 44100.0)))
{
}

void ParameterRamps::reset() noexcept
{
    for (auto& ramp : ramps)
        ramp = Ramp{};
    inUse = 0;
}

void ParameterRamps::setTarget(int32_t controller, float value) noexcept
{
    for (int32_t i = 0; i < inUse; ++i)
    {
        if (ramps[static_cast<size_t>(i)].controller == controller)
        {
            // current stays, so a running ramp turns towards the new target without a jump.
            ramps[static_cast<size_t>(i)].target = value;
            return;
        }
    }
    for (int32_t i = 0; i < inUse; ++i)
    {
        auto& ramp = ramps[static_cast<size_t>(i)];
        if (ramp.controller == freeEntry)
        {
            // Starting at value, the next update finds a distance of 0, applies value and frees
            // the entry, unless a new target comes first.
            ramp.target = ramp.current = value;
            ramp.controller = controller;
            return;
        }
    }
    auto& ramp = ramps[static_cast<size_t>(inUse)];
    ramp.target = ramp.current = value;
    ramp.controller = controller;
    ++inUse;
    const auto count = static_cast<int32_t>(ramps.size());
    if (inUse >= count)
        inUse = count - 1;
}
