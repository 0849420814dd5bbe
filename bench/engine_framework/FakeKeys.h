#pragma once

// "KEY_<p>" for the parameters 0 to 204, as a stand-in for an engine's key table.

#include "engine_framework/ParameterKeyTable.h"

#include <cstdlib>
#include <cstring>
#include <string>

class FakeKeys final : public ParameterKeyTable
{
public:
    int32_t findParameter(const char* key) const override
    {
        if (std::strncmp(key, "KEY_", 4) != 0)
            return -1;
        const int p = std::atoi(key + 4);
        return p >= 0 && p < 205 ? p : -1;
    }
    const char* getKey(int32_t) const override { return nullptr; }
};
