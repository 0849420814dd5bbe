#pragma once

// A key table for the file readers' tests: a few named keys, and "KEY_<p>" for every other
// parameter 0 to 204.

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

    const char* getKey(int32_t p) const override
    {
        if (p < 0 || p >= static_cast<int32_t>(keys.size()))
            return nullptr;
        return keys[static_cast<size_t>(p)].c_str();
    }

private:
    std::vector<std::string> keys;
};
