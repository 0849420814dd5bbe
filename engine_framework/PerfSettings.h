#pragma once

// An engine object's five performance settings (types 1 to 5: pitch-bend range, poly mode,
// polyphony, sequencer or arpeggiator step, tempo sync) as a table of its own: per type the
// description the player reads (getPerfParamInfo) and how the parameters behind it read as
// the setting and take it. What no row kind covers stays the engine object's own code.
//
// Threads: as the engine interface states (the reads and writes go through the callbacks).

#include <cmath>
#include <cstdint>

// Up to three parameter indexes; the ones not named are -1 (none). A constructor, not a
// plain array: a row that names one parameter would otherwise fill the others with 0, an
// index like any other, and a set would write parameter 0 too.
struct PerfTargets
{
    static constexpr int kMax = 3;
    int32_t ids[kMax] = {-1, -1, -1};

    constexpr PerfTargets() = default;
    constexpr PerfTargets(int32_t first, int32_t second = -1, int32_t third = -1)
        : ids{first, second, third}
    {
    }
};

struct PerfSetting
{
    enum class Kind : uint8_t
    {
        none,  // answers 0 and sets nothing
        steps, // a value 0..1 of `count` steps, read up to `highest`, set a quarter step in
        whole, // the parameter holds the number itself
        sync   // a switch: on reads as onStep, off as the other of 0 and -1
    };
    static constexpr int kMaxParameters = PerfTargets::kMax;

    int info = 0;
    Kind kind = Kind::none;
    int count = 0;
    int highest = 0;
    int onStep = -1;
    // A set goes to each, in order (-1: none); the read is from parameters[readFrom].
    PerfTargets parameters{};
    int readFrom = 0;
};

struct PerfSettings
{
    static constexpr int kTypes = 6; // type 0 is never asked

    PerfSetting types[kTypes];

    const PerfSetting& of(int type) const noexcept
    {
        static constexpr PerfSetting kNone{};
        return type >= 0 && type < kTypes ? types[type] : kNone;
    }
    int info(int type) const noexcept { return of(type).info; }

    // The setting from get(parameter), a float.
    template <typename Get>
    int read(int type, Get&& get) const
    {
        const PerfSetting& s = of(type);
        const int32_t from = s.readFrom >= 0 && s.readFrom < PerfSetting::kMaxParameters
                                 ? s.parameters.ids[s.readFrom]
                                 : -1;
        if (s.kind == PerfSetting::Kind::none || from < 0)
            return 0;
        const float v = get(from);
        switch (s.kind)
        {
        case PerfSetting::Kind::steps:
        {
            const float x = v * static_cast<float>(s.count);
            const int step =
                !(x > 0.0f) ? 0
                            : (x >= static_cast<float>(s.count) ? s.count : static_cast<int>(x));
            return step < s.highest ? step : s.highest;
        }
        case PerfSetting::Kind::whole:
            return std::isfinite(v) && std::fabs(v) < 1.0e9f ? static_cast<int>(v) : 0;
        case PerfSetting::Kind::sync:
            return v >= 0.5f ? s.onStep : (s.onStep == 0 ? -1 : 0);
        case PerfSetting::Kind::none:
            break;
        }
        return 0;
    }

    // The setting into set(parameter, value) for each of its parameters.
    template <typename Set>
    void write(int type, int value, Set&& set) const
    {
        const PerfSetting& s = of(type);
        float x = 0.0f;
        switch (s.kind)
        {
        case PerfSetting::Kind::steps:
            x = stepToValue(value, s.count);
            break;
        case PerfSetting::Kind::whole:
            x = static_cast<float>(value);
            break;
        case PerfSetting::Kind::sync:
            x = (s.onStep == 0 ? value == 0 : value != 0) ? 1.0f : 0.0f;
            break;
        case PerfSetting::Kind::none:
            return;
        }
        for (const int32_t p : s.parameters.ids)
            if (p >= 0)
                set(p, x);
    }

    // The value that selects step of count: a quarter step in, so that it reads back as step.
    static float stepToValue(int step, int count) noexcept
    {
        const float x = (static_cast<float>(step) + 0.25f) / static_cast<float>(count);
        return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    }
};
