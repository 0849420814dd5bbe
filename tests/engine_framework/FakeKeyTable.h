#pragma once

// A key table for the file readers' tests: a few named keys, and "KEY_<p>" for every other
// parameter 0 to 204, with a controller layout of the same shape as engine E's (parameters
// 0 to 204, "SYNTH_MODE" naming 156, lines for those below 156 and for 170 to 184).

#include "engine_framework/ControllerMap.h"
#include "engine_framework/ParameterKeyTable.h"

#include <string>
#include <vector>

class FakeKeyTable final : public ParameterKeyTable
{
public:
    FakeKeyTable()
    {
        for (int p = 0; p < 205; ++p)
            keys.push_back("KEY_" + std::to_string(p));
        keys[0] = "WIDTH_OSC1";
        keys[1] = "CUTOFF_FILTER";
        keys[2] = "RESONANCE_FILTER";
    }

    int32_t findParameter(const char* key) const override
    {
        for (size_t p = 0; p < keys.size(); ++p)
            if (keys[p] == key)
                return static_cast<int32_t>(p);
        return -1;
    }

    static const ControllerMap::Layout& controllerLayout() noexcept
    {
        static constexpr ControllerMap::Layout layout{
            205, 156, [](int32_t p) { return (p >= 0 && p < 156) || (p >= 170 && p <= 184); }};
        return layout;
    }

    const char* getKey(int32_t p) const override
    {
        if (p < 0 || p >= static_cast<int32_t>(keys.size()))
            return nullptr;
        return keys[static_cast<size_t>(p)].c_str();
    }

private:
    std::vector<std::string> keys;
};
