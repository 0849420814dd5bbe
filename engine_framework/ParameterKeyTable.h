#pragma once

// The mapping between an engine's parameter numbers and the key words its preset texts and
// controller map use. The engine supplies it; the file readers only ask it.

#include <cstdint>

class ParameterKeyTable
{
public:
    virtual ~ParameterKeyTable() = default;

    // The parameter a key names, or -1 when the word is not a parameter key.
    virtual int32_t findParameter(const char* key) const = 0;
    // The key of parameter p, or null when p has none.
    virtual const char* getKey(int32_t p) const = 0;
};
