#pragma once

// Smooths controller-driven parameters: each controller message sets the target of that
// controller's ramp, and every render step moves each ramp towards its target (fast while
// far off, slowly when close) and hands the new value to the parameters the controller
// drives. A ramp that arrives frees its entry.
//
// The coefficients are computed for 44100 Hz and kept at every rate. When all entries are
// in use, the last one is taken over by each new controller.
//
// Threads: the audio thread only (setTarget from the MIDI entry, update from the render);
// construction and reset on the message thread before rendering starts.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class ParameterRamps
{
public:
    static constexpr int32_t freeEntry = -1;

    struct Ramp
    {
        float target = 0.0f;
        float current = 0.0f;
        int32_t controller = freeEntry;
    };

    // count: 2 or more entries; controllers 0 .. controllerCount - 1. The rates (per second,
    // at 44100 Hz) set the fast and slow coefficients 1 - e^(-rate / 44100); the defaults are
    // engine E's (1 ms and 8 ms).
    ParameterRamps(int32_t count, int32_t controllerCount, double fastRate = 1000.0,
                   double slowRate = 125.0);

    // Every entry free, none in use.
    void reset() noexcept;

    // The ramp of controller moves to value (0..1); a controller without one starts at it.
    void setTarget(int32_t controller, float value) noexcept;

    // One step of every ramp in use: apply(controller, value) for each.
    template <typename Apply>
    void update(Apply&& apply) noexcept
    {
        for (int32_t i = 0; i < inUse; ++i)
        {
            auto& ramp = ramps[static_cast<size_t>(i)];
            const int32_t c = ramp.controller;
            if (c < 0 || c >= controllers)
                continue;
            const float d = ramp.current - ramp.target;
            const float k = std::fabs(d) > farDistance ? fast : slow;
            float next = ramp.current - k * d;
            if (std::fabs(next - ramp.target) < arrivalDistance)
            {
                next = ramp.target;
                ramp.controller = freeEntry;
            }
            apply(c, next);
            ramp.current = next;
        }
    }

    int32_t getInUse() const noexcept { return inUse; }
    float getFastFactor() const noexcept { return fast; }
    float getSlowFactor() const noexcept { return slow; }

private:
    static constexpr float farDistance = 0.2f;
    static constexpr float arrivalDistance = 0.01f;

    std::vector<Ramp> ramps;
    int32_t controllers;
    int32_t inUse = 0;
    float fast;
    float slow;
};
