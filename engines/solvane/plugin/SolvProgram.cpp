#include "engines/solvane/plugin/SolvProgram.h"

#include <cstdio>

namespace solvane
{

void SolvProgram::setDefault() noexcept
{
    auto fill = [this](int32_t from, int32_t to, float value)
    {
        for (int32_t s = from; s <= to; ++s)
            slots[s] = value;
    };
    // Ranges, waveforms, widths and coarse tunes in the middle.
    fill(0, 10, 0.5f);
    fill(11, 13, 0.0f);
    fill(14, 15, 1.0f); // oscillators 1 and 2 on
    fill(16, 23, 0.0f);
    fill(25, 27, 0.0f);
    slots[28] = 1.0f; // voice count
    slots[29] = 0.0f;
    slots[31] = 0.0f;
    fill(32, 39, 0.5f);
    slots[40] = 0.0f; // emphasis
    slots[41] = 0.5f;
    slots[42] = 0.0f; // filter attack
    fill(43, 44, 0.5f);
    slots[45] = 0.0f; // loudness attack
    fill(46, 47, 0.5f);
    // Twenty (output, input, amount) triples: no destination, no source, no depth.
    for (int32_t t = 0; t < 20; ++t)
    {
        slots[48 + 3 * t] = 38.0f;
        slots[49 + 3 * t] = 12.0f;
        slots[50 + 3 * t] = 0.5f;
    }
    slots[108] = 0.5f; // LFO rate
    fill(109, 110, 0.0f);
    fill(111, 113, 0.5f);
    fill(114, 118, 0.0f);
    fill(119, 121, 0.5f);
    fill(122, 123, 0.0f);
    fill(124, 127, 0.5f);
    slots[128] = 0.0f;
    slots[129] = 1.0f; // delay on
    slots[130] = 0.0f;
    slots[131] = 0.5f;
    fill(132, 141, 0.0f);
    fill(142, 143, 1.0f); // pitch-bend range and switch
    slots[147] = 0.0f;
    std::snprintf(name, sizeof name, "%s", "defaut");
}

} // namespace solvane
