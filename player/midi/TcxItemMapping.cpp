#include "player/midi/TcxItemMapping.h"

TcxItemMapping::TcxItemMapping()
{
    controlToParameter[0x30] = 0; // Level
    for (int32_t i = 0; i < 4; ++i)
        controlToParameter[0x01 + i] = 1 + i; // cutoff, resonance, LFO rate and amount
    for (int32_t i = 0; i < 4; ++i)
        controlToParameter[0x05 + i] = 5 + i; // key parameters 1-4
    controlToParameter[0x09] = 9;             // chorus
    controlToParameter[0x0A] = 10;            // delay
    for (int32_t i = 0; i < 4; ++i)
        controlToParameter[0x0B + i] = 11 + i; // envelope A, D, S, R
    controlToParameter[0x40] = 15;             // modulation wheel
    for (int32_t i = 0; i < 8; ++i)
    {
        controlToParameter[0x12 + i] = 18 + i; // snapshots
        controlToParameter[0x22 + i] = 27 + i; // save snapshots
    }
    controlToParameter[0x20] = 36; // preset -
    controlToParameter[0x21] = 35; // preset +
    controlToParameter[0x31] = 37; // search knob: filter browse
    controlToParameter[0x32] = 38; // search push: filter activate

    for (const auto& [control, parameter] : controlToParameter)
        parameterToControl[parameter] = control;
}

TcxItemMapping::~TcxItemMapping() = default;

int32_t TcxItemMapping::getControl(int32_t parameter) const
{
    const auto found = parameterToControl.find(parameter);
    return found != parameterToControl.end() ? found->second : noControl;
}

int32_t TcxItemMapping::getParameter(int32_t control) const
{
    const auto found = controlToParameter.find(control);
    return found != controlToParameter.end() ? found->second : noParameter;
}
