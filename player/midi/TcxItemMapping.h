#pragma once

// The fixed table between the Tactora keyboard's control ids and the player's parameters.
// Control 0 means "no control"; parameter -1 means "no parameter".

#include <cstdint>
#include <map>

class TcxItemMapping
{
public:
    TcxItemMapping();
    virtual ~TcxItemMapping();

    static constexpr int32_t noControl = 0;
    static constexpr int32_t noParameter = -1;

    // The control of a parameter, noControl when it has none (the pitch wheel, 16).
    int32_t getControl(int32_t parameter) const;
    // The parameter of a control, noParameter when the control has no entry.
    int32_t getParameter(int32_t control) const;

    const std::map<int32_t, int32_t>& getControlToParameter() const noexcept
    {
        return controlToParameter;
    }

private:
    std::map<int32_t, int32_t> controlToParameter;
    std::map<int32_t, int32_t> parameterToControl;
};
